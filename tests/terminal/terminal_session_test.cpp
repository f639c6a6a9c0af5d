// Each session runs in a child process on a pseudo-terminal, so it can end
// the way the machine might end: normally, or by a signal.
#include "platform/host/terminal/terminal_session.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/virtual_terminal.h"

namespace {

using host::TerminalSession;

// Private mode 1049 switches to the alternate screen and back, so the user's main screen is kept
// while the session draws.
constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";
constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";

// A last screen: text with trailing blanks, a frame, blanks of every kind,
// and empty rows after it.
std::array<uint16_t, 2000> last_screen() {
  std::array<uint16_t, 2000> cells;
  cells.fill(0x0720);
  // The cast to uint8_t matters for codes above 0x7F: a signed char 0xC9 would widen to 0xFFC9 and
  // overwrite the attribute in the high byte.
  auto put = [&](int row, int column, std::string_view text, uint16_t attribute) {
    for (char c : text) cells[row * 80 + column++] = attribute | static_cast<uint8_t>(c);
  };
  put(0, 0, "VORKA builder", 0x1F00);
  put(2, 2, "\xC9\xCD\xCD\xBB", 0x1E00);
  // The length is given because the zero byte in the middle would otherwise end the string after
  // two characters. It stands for a blank inside the frame.
  put(3, 2, std::string_view("\xBA\x82\x00\xBA", 4), 0x1E00);
  // A zero cell and a 0xFF cell both look blank, so they must be trimmed like spaces: row 3 ends
  // after its frame and row 4 comes out empty.
  cells[3 * 80 + 79] = 0x0000;
  cells[4 * 80 + 10] = 0x07FF;
  put(5, 0, "A:\\>", 0x0700);
  return cells;
}
// It as text: each row ends with CR LF, as the terminal turns the newline.
const std::string last_screen_text = "VORKA builder\r\n\r\n  ╔══╗\r\n  ║é ║\r\n\r\nA:\\>\r\n";

// The settings are taken before the fork, when the child has reported ready, and after it has
// ended. If no terminal could be opened, the failure is recorded and the run keeps its defaults.
struct TerminalRun {
  std::string output;  // everything written to the terminal
  int status = 0;      // as waitpid gives it
  termios before{}, during{}, after{};
};

// The fields are compared one by one, since comparing the whole structures would also take in any
// padding bytes.
bool same_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// What a child writes once its session has started and has its last screen.
constexpr std::string_view ready = "drawing";

// What the parent does once the child is ready, after taking `during`.
struct Reaction {
  bool press_a_key = false;
  int signal_number = 0;  // 0: none
};

// Runs `child` with a new terminal as its standard input and output and reads
// everything it writes until it ends.
TerminalRun run_in_terminal(const std::function<void()>& child, Reaction reaction) {
  TerminalRun run;
  int master = -1, slave = -1;
  // The size differs from the 25 by 80 that a session reports without a terminal, so a size read
  // from the terminal cannot be mistaken for that fallback.
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return run;
  }
  tcgetattr(slave, &run.before);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // This starts a new session, makes the slave its controlling terminal and puts it on
    // descriptors 0, 1 and 2. The redirection test relies on that to draw after descriptor 1 has
    // been replaced.
    login_tty(slave);
    // Some children end by SIGSEGV or SIGABRT on purpose and should leave no core files.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    child();
    // Not exit: the child is a copy of the test program and must not run its exit handlers or
    // flush its copied output buffers.
    _exit(0);
  }
  // While the parent held the slave open, reading the master would never report that the child's
  // side is closed.
  close(slave);
  bool was_ready = false;
  // Read until EIO: the child's side is closed.
  run.status = test_support::read_until_child_ends(
      pid, master, "a session in a terminal", [&](std::string_view bytes) {
        run.output += bytes;
        // The whole output is searched because the marker may arrive split over two reads; the
        // flag keeps the reaction to a single time.
        if (!was_ready && run.output.find(ready) != std::string::npos) {
          was_ready = true;
          // On Linux the master gives the settings of the slave, so the parent can look at them
          // without a descriptor of its own on the slave, even after the child has ended.
          tcgetattr(master, &run.during);
          if (reaction.press_a_key) write(master, "k", 1);
          if (reaction.signal_number != 0) kill(pid, reaction.signal_number);
        }
      });
  tcgetattr(master, &run.after);
  close(master);
  return run;
}

// What a session's child does before it ends: draws something and leaves
// the terminal mid-update, cursor hidden, blinking red. The cells must
// outlive the session.
std::unique_ptr<TerminalSession> start_and_draw(const std::array<uint16_t, 2000>&&) = delete;
std::unique_ptr<TerminalSession> start_and_draw(const std::array<uint16_t, 2000>& cells) {
  std::unique_ptr<TerminalSession> session = TerminalSession::start(0, 1);
  session->set_last_screen(cells.data());
  session->write("\x1b[?2026h\x1b[?25l\x1b[1;1H\x1b[5;38;2;255;0;0m");
  // The marker goes last: the parent may send its signal as soon as it sees it, and by then the
  // last screen must be set and the terminal left in disorder.
  session->write(ready);
  return session;
}

void wait_for_a_key() {
  char byte;
  // A handled signal may interrupt the read, which then starts again; a byte or end of file ends
  // the wait.
  while (read(0, &byte, 1) < 0 && errno == EINTR) {
  }
}

// Never returns, not even on a key; only a signal that ends the process gets a child out of here.
void wait_for_a_signal() {
  for (;;) wait_for_a_key();
}

// The terminal after replaying everything: main screen, cursor shown, no
// pending synchronized update, the last screen's text in plain glyphs.
testing::AssertionResult was_given_back(const TerminalRun& run, bool with_last_screen) {
  test_support::VirtualTerminal terminal(30, 100);
  terminal.feed(run.output);
  if (!same_termios(run.before, run.after)) return testing::AssertionFailure() << "termios differ";
  if (run.output.find(enter_alternate_screen) == std::string::npos)
    return testing::AssertionFailure() << "never entered the alternate screen";
  if (!terminal.problems().empty()) return testing::AssertionFailure() << terminal.problems()[0];
  if (terminal.alternate_screen())
    return testing::AssertionFailure() << "still on the alternate screen";
  if (!terminal.cursor_visible()) return testing::AssertionFailure() << "cursor hidden";
  if (terminal.synchronized_output()) return testing::AssertionFailure() << "update left open";
  // Matching the very end of the output also proves that nothing was drawn after the terminal was
  // given back.
  const std::string expected_end =
      std::string(leave_alternate_screen) + (with_last_screen ? last_screen_text : "");
  if (!run.output.ends_with(expected_end))
    return testing::AssertionFailure()
           << "output ends: "
           << run.output.substr(run.output.size() - std::min<size_t>(run.output.size(), 80));
  // The text must sit at the top of the main screen and in the default look: the blinking red left
  // by the child has to be reset before it is printed.
  if (with_last_screen) {
    if (terminal.row_text(0) != "VORKA builder" || terminal.row_text(3) != "  ║é ║")
      return testing::AssertionFailure() << "last screen shows " << terminal.row_text(0);
    if (terminal.cell(0, 0).pen != test_support::Pen{})
      return testing::AssertionFailure() << "last screen printed with attributes";
  }
  return testing::AssertionSuccess();
}

// An ordinary exit does not count, whatever its code: the process must really die of the signal,
// so that whoever waits for it sees the true cause.
bool ended_by(const TerminalRun& run, int signal_number) {
  return WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal_number;
}

TEST(TerminalSession, SetsRawModeAndGivesTheTerminalBackAtTheEnd) {
  const TerminalRun run = run_in_terminal(
      [] {
        // Declared before the session and so destroyed after it, as the session may still need the
        // cells while it ends.
        const std::array<uint16_t, 2000> cells = last_screen();
        std::unique_ptr<TerminalSession> session = start_and_draw(cells);
        // A failed expectation in the child would not reach the parent's test result, so the child
        // reports by exit code. The parent sees it in the wait status: code 10 shows up there as
        // 2560.
        if (!session->keys_are_terminal() || !session->display_is_terminal()) _exit(10);
        if (session->size() != std::pair(30, 100)) _exit(11);
        wait_for_a_key();
        session->finish(true);
        // The second call must do nothing; the parent checks that the leave sequence occurs only
        // once.
        session->finish(true);
      },
      {.press_a_key = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.during.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  // Signals from the terminal: only its suspend character stays one.
  EXPECT_NE(run.during.c_lflag & ISIG, 0u);
  EXPECT_EQ(run.during.c_cc[VSUSP], run.before.c_cc[VSUSP]);
  // With no interrupt or quit character set, Ctrl-C and the like arrive as ordinary bytes,
  // although ISIG stays on for the suspend character.
  EXPECT_EQ(run.during.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_EQ(run.during.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(run.during.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(run.during.c_oflag & OPOST, 0u);
  EXPECT_TRUE(was_given_back(run, true));
  EXPECT_EQ(run.output.find(leave_alternate_screen), run.output.rfind(leave_alternate_screen))
      << "given back twice";
}

TEST(TerminalSession, GivesTheTerminalBackWhenDestroyed) {
  const TerminalRun run = run_in_terminal(
      [] {
        const std::array<uint16_t, 2000> cells = last_screen();
        std::unique_ptr<TerminalSession> session = start_and_draw(cells);
        // Returning from here destroys the session, before the child calls _exit, which runs no
        // destructors. Since finish was not called, no last screen is expected.
        wait_for_a_key();
      },
      {.press_a_key = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(was_given_back(run, false));
}

TEST(TerminalSession, GivesTheTerminalBackAndShowsTheLastScreenWhenKilled) {
  struct Case {
    int signal_number;
    // True: the parent sends the signal once the child is ready. False: the child raises it
    // itself, as a crash or an abort would.
    bool sent_by_another_process;
  } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}, {SIGSEGV, false}, {SIGABRT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    const TerminalRun run = run_in_terminal(
        [&] {
          const std::array<uint16_t, 2000> cells = last_screen();
          std::unique_ptr<TerminalSession> session = start_and_draw(cells);
          if (c.sent_by_another_process) wait_for_a_signal();
          raise(c.signal_number);
          // Reached only if the signal did not end the process; the normal exit then makes
          // ended_by false.
          _exit(20);
        },
        {.signal_number = c.sent_by_another_process ? c.signal_number : 0});
    EXPECT_TRUE(ended_by(run, c.signal_number)) << "status " << run.status;
    EXPECT_TRUE(was_given_back(run, true));
  }
}

TEST(TerminalSession, AnotherThreadsDrawingNeverFollowsTheGiveBack) {
  // The medium watch draws from a thread of its own, which takes no signal,
  // while the main thread waits for a medium; an ending signal on the main
  // thread must leave nothing drawn after the terminal is given back.
  const TerminalRun run = run_in_terminal(
      [] {
        const std::array<uint16_t, 2000> cells = last_screen();
        std::unique_ptr<TerminalSession> session = TerminalSession::start(0, 1);
        session->set_last_screen(cells.data());
        sigset_t all, previous;
        // A new thread inherits the signal mask of its creator, so everything is blocked while the
        // thread is made and the old mask is put back afterwards. SIGTERM can then only be taken
        // by the main thread.
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        // The thread uses the session by reference and never stops. That holds because the main
        // thread stays in wait_for_a_signal, so the session is not destroyed before the process
        // ends.
        std::thread([&] {
          for (;;) session->write("\x1b[26;1H\x1b[1;33mA: not answering for 6 s");
        }).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        session->write(ready);
        wait_for_a_signal();
      },
      {.signal_number = SIGTERM});
  EXPECT_TRUE(ended_by(run, SIGTERM)) << "status " << run.status;
  EXPECT_TRUE(was_given_back(run, true));
}

TEST(TerminalSession, LeavesTheTerminalsSettingsAloneWhenKeysComeFromAFile) {
  const TerminalRun run = run_in_terminal(
      [] {
        // Replaces the terminal on standard input while standard output still leads to it, so the
        // session has a display but no keys whose settings it could change.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        const std::array<uint16_t, 2000> cells = last_screen();
        std::unique_ptr<TerminalSession> session = start_and_draw(cells);
        if (session->keys_are_terminal() || !session->display_is_terminal()) _exit(10);
        raise(SIGTERM);
      },
      {});
  EXPECT_TRUE(ended_by(run, SIGTERM));
  EXPECT_TRUE(same_termios(run.during, run.before));
  EXPECT_TRUE(was_given_back(run, true));
}

TEST(TerminalSession, GivesBackInTheTerminalsOwnTermsAndTheLastScreenInAscii) {
  const TerminalRun run = run_in_terminal(
      [] {
        host::TerminalCapabilities terminal;
        terminal.utf8 = false;
        terminal.synchronized_output = false;
        terminal.line_drawing = "lqkx";
        terminal.enter_line_drawing = "\x0e";
        terminal.leave_line_drawing = "\x0f";
        const std::array<uint16_t, 2000> cells = last_screen();
        // The session is started by hand: start_and_draw writes a synchronized update sequence
        // itself, and the check that "2026" appears nowhere would then fail.
        std::unique_ptr<TerminalSession> session = TerminalSession::start(0, 1, terminal);
        session->set_last_screen(cells.data());
        // Leaves the line-drawing set switched on. The expected end therefore begins with \x0f;
        // without it the letters of the last screen could show as line pieces.
        session->write("\x0elqk");
        session->write(ready);
        wait_for_a_signal();
      },
      {.signal_number = SIGTERM});
  EXPECT_TRUE(ended_by(run, SIGTERM));
  EXPECT_EQ(run.output.find("2026"), std::string::npos);
  EXPECT_TRUE(
      run.output.ends_with("\x0f\x1b[0m\x1b[?25h\x1b[?1049l"
                           "VORKA builder\r\n\r\n  +==+\r\n  |e |\r\n\r\nA:\\>\r\n"))
      << testing::PrintToString(run.output);
}

TEST(TerminalSession, DrawsOnTheControllingTerminalWhenOutputIsRedirected) {
  const test_support::TempDir work;
  const std::string output = work.file("output");
  const TerminalRun run = run_in_terminal(
      [&] {
        // Descriptor 1 now leads to a file, but the pseudo-terminal is still the child's
        // controlling terminal, and the session must find it there.
        dup2(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        const std::array<uint16_t, 2000> cells = last_screen();
        std::unique_ptr<TerminalSession> session = start_and_draw(cells);
        if (!session->display_is_terminal() || session->display_is_output()) _exit(10);
        if (session->size() != std::pair(30, 100)) _exit(11);
        wait_for_a_key();
        session->finish(true);
      },
      {.press_a_key = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(was_given_back(run, true));
  // Not a byte of the drawing or of the last screen may land in the redirected output.
  EXPECT_EQ(std::filesystem::file_size(output), 0u);
}

TEST(TerminalSession, DrawsNothingWithoutAControllingTerminal) {
  int display[2];
  ASSERT_EQ(pipe(display), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Keys from a terminal, but not the process's own: nothing to draw on.
    setsid();
    int master = -1, slave = -1;
    // Opening the pair does not make it the controlling terminal, so after setsid the process has
    // none, although its keys do come from a terminal.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(10);
    dup2(slave, 0);
    dup2(display[1], 1);
    if (TerminalSession::finds_display(0, 1)) _exit(11);
    std::unique_ptr<TerminalSession> session = TerminalSession::start(0, 1);
    if (!session->keys_are_terminal() || session->display_is_terminal()) _exit(12);
    // Neither this text nor anything from finish may reach the pipe; the parent checks that it is
    // empty.
    session->write("drawn");
    session->finish(true);
    _exit(0);
  }
  // The parent's own write end must go, or the read below would wait instead of returning 0 for
  // end of file.
  close(display[1]);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char byte;
  EXPECT_EQ(read(display[0], &byte, 1), 0);
  close(display[0]);
}

TEST(TerminalSession, WritesNothingOfItsOwnWithoutATerminal) {
  int keys[2], display[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(display), 0);
  const std::array<uint16_t, 2000> cells = last_screen();
  {
    std::unique_ptr<TerminalSession> session = TerminalSession::start(keys[0], display[1]);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->keys_are_terminal());
    EXPECT_FALSE(session->display_is_terminal());
    EXPECT_EQ(session->size(), std::pair(25, 80));
    session->set_last_screen(cells.data());
    // Asks for the last screen on purpose: even that must not be printed when the output is a
    // pipe.
    session->finish(true);
  }
  close(display[1]);
  char byte;
  EXPECT_EQ(read(display[0], &byte, 1), 0);
  for (int fd : {keys[0], keys[1], display[0]}) close(fd);
}

TEST(TerminalSession, ReportsEachResizeOnceAndAllowsOneSessionAtATime) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::unique_ptr<TerminalSession> session = TerminalSession::start(slave, slave);
  ASSERT_TRUE(session);
  // A second start gives null while the first session lives.
  EXPECT_FALSE(TerminalSession::start(slave, slave));
  EXPECT_EQ(session->size(), std::pair(40, 120));
  EXPECT_FALSE(session->take_resize());

  size.ws_row = 50;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  // The test process is not in that terminal's foreground group, so the size change alone would
  // not signal it.
  raise(SIGWINCH);  // the terminal's own signal goes to its foreground process group
  EXPECT_TRUE(session->take_resize());
  // Taking a resize also clears it, so the second call finds none.
  EXPECT_FALSE(session->take_resize());
  EXPECT_EQ(session->size(), std::pair(50, 120));

  // The old session must be gone before start is called. Assigning the new one directly would call
  // start while the old one still lived, and get null.
  session.reset();
  session = TerminalSession::start(slave, slave);
  EXPECT_TRUE(session);
  session.reset();
  close(slave);
  close(master);
}

}  // namespace
