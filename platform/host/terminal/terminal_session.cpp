#include "platform/host/terminal/terminal_session.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/host/terminal/descriptor_sink.h"
#include "platform/host/video/cp437.h"

namespace host {

namespace {

// Signals that end the process; each gives the terminal back first.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr size_t ending_signal_count = std::size(ending_signals);
// Job control: a stop gives the terminal back for the while, a continue takes
// it again. The stop comes from the terminal's suspend character (Ctrl-Z, as
// stty has it) or from outside.
constexpr int job_signals[] = {SIGTSTP, SIGCONT};
constexpr size_t job_signal_count = std::size(job_signals);

// Resets the attributes, shows the cursor and leaves the alternate screen;
// first ends a synchronized update and the alternate character set the
// session may have been killed in, where the terminal has them.
constexpr std::string_view end_synchronized = "\x1b[?2026l";
constexpr std::string_view restore_bytes = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view enter_bytes = "\x1b[?1049h";

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// Everything the signal handlers need, set up before they are installed; the
// handlers only read it and make async-signal-safe calls.
struct ActiveTerminal {
  int in_fd = -1, display_fd = -1;
  bool restore_termios = false;
  termios saved_termios{};
  termios raw_termios{};
  bool restore_display = false;
  char give_back_bytes[64]{};
  size_t give_back_length = 0;
  bool utf8 = true;  // the last screen's glyphs, else ASCII
  std::atomic<const uint16_t*> last_screen{nullptr};
  std::atomic<bool> given_back{false};
  // Given to the shell at a stop and not taken again yet: the run may end in
  // the background, where touching the terminal would stop it for good.
  std::atomic<bool> away{false};
  // Whether writes reach the display: not once it is given back, for good or
  // for a stop.
  std::atomic<bool> drawing{false};
  // Writes under way on threads other than the main one (the medium watch
  // draws while the main thread waits for a medium). The handlers run on
  // the main thread: before giving the terminal back they stop the drawing
  // and wait for these, which then never land on the shell's screen.
  pid_t main_thread = 0;
  std::atomic<int> other_threads_writing{0};
  struct sigaction previous_actions[ending_signal_count] {};
  struct sigaction previous_job_actions[job_signal_count] {};
  struct sigaction previous_resize_action {};
};

ActiveTerminal active;
std::atomic<bool> session_active{false};
std::atomic<bool> resized{false};

// The last screen as text: up to 3 UTF-8 bytes per cell and a newline per row.
char last_screen_text[screen_rows * (screen_columns * 3 + 1)];

// The report for an ending signal, in two buffers: one is written while the
// other, published, stays as it is for the handler.
constexpr size_t signal_report_bytes = 8192;
char signal_report_text[2][signal_report_bytes];
size_t signal_report_length[2];
std::atomic<int> signal_report_shown{-1};

// Signals that a process gets to end it, not for a fault of its own: its
// state is sound enough to tell what it leaves behind.
bool is_request_to_end(int signal_number) {
  return signal_number == SIGTERM || signal_number == SIGHUP || signal_number == SIGINT ||
         signal_number == SIGQUIT;
}

bool is_blank(uint16_t cell) {
  const uint8_t character = cell & 0xFF;
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// Fills last_screen_text without allocating: rows without trailing blanks,
// no empty rows at the end. Returns its length.
size_t format_last_screen(const uint16_t* cells) {
  size_t length = 0;
  size_t length_after_text = 0;
  for (int row = 0; row < screen_rows; ++row) {
    const uint16_t* line = cells + row * screen_columns;
    int end = screen_columns;
    while (end > 0 && is_blank(line[end - 1])) --end;
    for (int column = 0; column < end; ++column) {
      const auto code = static_cast<uint8_t>(line[column] & 0xFF);
      if (!active.utf8) {
        last_screen_text[length++] = cp437_ascii(code);
        continue;
      }
      const std::string_view glyph = cp437_glyph(code);
      std::memcpy(last_screen_text + length, glyph.data(), glyph.size());
      length += glyph.size();
    }
    last_screen_text[length++] = '\n';
    if (end > 0) length_after_text = length;
  }
  return length_after_text;
}

// Async-signal-safe, on the main thread: nothing is written to the display
// once this returns, until drawing is resumed.
void stop_drawing() {
  active.drawing.store(false);
  while (active.other_threads_writing.load() != 0) sched_yield();
}

// Async-signal-safe; only the first call does anything.
void give_back(bool print_last_screen) {
  if (active.given_back.exchange(true) || active.away.load()) return;
  stop_drawing();
  // The settings first, so the newlines of the text below start new lines.
  if (active.restore_termios) tcsetattr(active.in_fd, TCSAFLUSH, &active.saved_termios);
  if (!active.restore_display) return;
  write_all(active.display_fd, active.give_back_bytes, active.give_back_length);
  const uint16_t* cells = active.last_screen.load();
  if (print_last_screen && cells != nullptr)
    write_all(active.display_fd, last_screen_text, format_last_screen(cells));
}

// Raw keys and the alternate screen; async-signal-safe.
void take_terminal() {
  if (active.restore_termios) tcsetattr(active.in_fd, TCSAFLUSH, &active.raw_termios);
  if (active.restore_display) write_all(active.display_fd, enter_bytes.data(), enter_bytes.size());
}

void on_ending_signal(int signal_number) {
  give_back(true);
  const int report = signal_report_shown.load();
  if (report >= 0 && is_request_to_end(signal_number))
    write_all(STDERR_FILENO, signal_report_text[report], signal_report_length[report]);
  // End the way this signal ends a process, for whoever waits for it.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);  // delivered when the handler returns
}

void on_resize(int) { resized.store(true); }

bool in_foreground() {
  const int terminal = active.restore_termios ? active.in_fd : active.display_fd;
  return tcgetpgrp(terminal) == getpgrp();
}

// After a stop. Continued in the background, the terminal stays the
// shell's until `fg`, which continues again.
void take_terminal_again() {
  if (active.given_back.load() || !in_foreground()) return;
  take_terminal();
  active.away.store(false);
  active.drawing.store(active.restore_display);
  resized.store(true);  // the whole screen is drawn again
}

void on_stop(int) {
  const int saved_errno = errno;
  if (!active.given_back.load()) {
    stop_drawing();
    // The shell gets its terminal as it was: modes and main screen.
    if (active.restore_termios) tcsetattr(active.in_fd, TCSADRAIN, &active.saved_termios);
    if (active.restore_display)
      write_all(active.display_fd, active.give_back_bytes, active.give_back_length);
    active.away.store(true);
  }
  // Stop the way the default action does, then carry on here once continued.
  struct sigaction stop_action {
  }, this_action{};
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  sigaction(SIGTSTP, &stop_action, &this_action);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &this_action, nullptr);
  // The continue's own handler takes the terminal again once this one
  // returns; without a continue the stop was not taken (an orphaned process
  // group does not stop), so it is taken here.
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGCONT)) take_terminal_again();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  take_terminal_again();
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : ending_signals) sigaddset(&action.sa_mask, signal_number);
  for (size_t i = 0; i < ending_signal_count; ++i)
    sigaction(ending_signals[i], &action, &active.previous_actions[i]);

  struct sigaction job_action {};
  sigemptyset(&job_action.sa_mask);
  for (int signal_number : ending_signals) sigaddset(&job_action.sa_mask, signal_number);
  for (int signal_number : job_signals) sigaddset(&job_action.sa_mask, signal_number);
  for (size_t i = 0; i < job_signal_count; ++i) {
    const bool stop = job_signals[i] == SIGTSTP;
    job_action.sa_handler = stop ? on_stop : on_continue;
    // A read of the keys that stopped the process (SIGTTIN in the background)
    // is not resumed after the continue: it would wait for a key before the
    // screen is drawn again.
    job_action.sa_flags = stop ? SA_RESTART : 0;
    sigaction(job_signals[i], &job_action, &active.previous_job_actions[i]);
  }

  struct sigaction resize_action {};
  resize_action.sa_handler = on_resize;
  resize_action.sa_flags = SA_RESTART;
  sigemptyset(&resize_action.sa_mask);
  sigaction(SIGWINCH, &resize_action, &active.previous_resize_action);
}

void restore_handlers() {
  for (size_t i = 0; i < ending_signal_count; ++i)
    sigaction(ending_signals[i], &active.previous_actions[i], nullptr);
  for (size_t i = 0; i < job_signal_count; ++i)
    sigaction(job_signals[i], &active.previous_job_actions[i], nullptr);
  sigaction(SIGWINCH, &active.previous_resize_action, nullptr);
}

// The bytes that give the display back, into `active`.
void prepare_give_back(const TerminalCapabilities& terminal) {
  std::string bytes;
  if (terminal.synchronized_output) bytes += end_synchronized;
  if (!terminal.line_drawing.empty()) bytes += terminal.leave_line_drawing;
  bytes += restore_bytes;
  if (bytes.size() > sizeof active.give_back_bytes) bytes = restore_bytes;
  std::memcpy(active.give_back_bytes, bytes.data(), bytes.size());
  active.give_back_length = bytes.size();
  active.utf8 = terminal.utf8;
}

// The controlling terminal, when keys come from a terminal; -1 for none.
int open_controlling_terminal(int in_fd) {
  if (!isatty(in_fd)) return -1;
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

bool TerminalSession::finds_display(int in_fd, int out_fd) {
  if (isatty(out_fd)) return true;
  const int fd = open_controlling_terminal(in_fd);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::unique_ptr<TerminalSession> TerminalSession::start(int in_fd, int out_fd,
                                                        const TerminalCapabilities& terminal) {
  if (session_active.exchange(true)) return nullptr;

  termios saved{};
  const bool keys_are_terminal = isatty(in_fd) && tcgetattr(in_fd, &saved) == 0;
  const int display_fd = isatty(out_fd) ? out_fd : open_controlling_terminal(in_fd);
  active.in_fd = in_fd;
  active.display_fd = display_fd;
  active.saved_termios = saved;
  // Every key as it is pressed, Ctrl-C and Ctrl-S included, no echo, and
  // output exactly as sent. The suspend character alone keeps its meaning,
  // as in every full-screen program: the terminal stops the run with
  // SIGTSTP. None when stty has it disabled; Ctrl-C (the break key) and
  // Ctrl-\ stay keys.
  active.raw_termios = saved;
  cfmakeraw(&active.raw_termios);
  if (saved.c_cc[VSUSP] != _POSIX_VDISABLE) {
    active.raw_termios.c_lflag |= ISIG;
    active.raw_termios.c_cc[VINTR] = _POSIX_VDISABLE;
    active.raw_termios.c_cc[VQUIT] = _POSIX_VDISABLE;
  }
  active.raw_termios.c_cc[VMIN] = 1;
  active.raw_termios.c_cc[VTIME] = 0;
  active.restore_termios = keys_are_terminal;
  active.restore_display = display_fd >= 0;
  prepare_give_back(terminal);
  active.last_screen.store(nullptr);
  active.given_back.store(false);
  active.away.store(false);
  active.main_thread = gettid();
  active.drawing.store(display_fd >= 0);
  signal_report_shown.store(-1);
  resized.store(false);
  install_handlers();
  take_terminal();
  return std::unique_ptr<TerminalSession>(
      new TerminalSession(in_fd, out_fd, display_fd, keys_are_terminal, terminal));
}

TerminalSession::TerminalSession(int in_fd, int out_fd, int display_fd, bool keys_are_terminal,
                                 const TerminalCapabilities& terminal)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      display_fd_(display_fd),
      keys_are_terminal_(keys_are_terminal),
      terminal_(terminal) {}

TerminalSession::~TerminalSession() { finish(false); }

void TerminalSession::write(std::string_view bytes) {
  // Given back, or continued in the background, the terminal is the shell's:
  // nothing is drawn until `fg` takes it again and the whole screen is drawn
  // anew.
  if (gettid() == active.main_thread) {
    if (active.drawing.load()) write_all(display_fd_, bytes.data(), bytes.size());
    return;
  }
  // Counted first, then the drawing checked: a handler that stops it either
  // waits for this write or is seen by it.
  active.other_threads_writing.fetch_add(1);
  if (active.drawing.load()) write_all(display_fd_, bytes.data(), bytes.size());
  active.other_threads_writing.fetch_sub(1);
}

std::pair<int, int> TerminalSession::size() const {
  for (int fd : {display_fd_, in_fd_}) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      return {size.ws_row, size.ws_col};
  }
  return {25, 80};
}

bool TerminalSession::take_resize() { return resized.exchange(false); }

void TerminalSession::set_last_screen(const uint16_t* cells) { active.last_screen.store(cells); }

void TerminalSession::set_signal_report(std::string_view text) {
  const int next = signal_report_shown.load() == 0 ? 1 : 0;
  signal_report_length[next] = std::min(text.size(), signal_report_bytes);
  std::memcpy(signal_report_text[next], text.data(), signal_report_length[next]);
  signal_report_shown.store(next);
}

void TerminalSession::finish(bool print_last_screen) {
  if (finished_) return;
  finished_ = true;
  give_back(print_last_screen);
  restore_handlers();
  if (display_fd_ >= 0 && display_fd_ != out_fd_) {
    ::close(display_fd_);
    display_fd_ = -1;
  }
  session_active.store(false);
}

}  // namespace host
