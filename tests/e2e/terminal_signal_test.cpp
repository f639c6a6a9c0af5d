// The break key, signals and job control in a real terminal (tmux): the run
// ends or stops where it must, the terminal is given back as it was, the
// last screen and the report stay readable.
#include "e2e/terminal_run.h"

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

namespace e2e {
namespace {

TEST_F(TerminalTest, BreakKeyEndsAndLeavesTheLastScreenReadable) {
  auto pane = start(machine(all_images()));  // paced, as a person runs it
  // Paced, the frames grow in view: some screens show a frame without its title yet.
  bool saw_growing_frame = false;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    const std::string screen = pane->capture();
    if (screen.find("Drive Letter for Ostrel's SDK CD:") != std::string::npos) break;
    const bool frame = screen.find("\u2550") != std::string::npos;
    const bool titles = screen.find("VORKA Diskette Builder") != std::string::npos &&
                        screen.find("Drive Locations") != std::string::npos;
    saw_growing_frame = saw_growing_frame || (frame && !titles);
  }
  EXPECT_TRUE(saw_growing_frame);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_NE(pane->capture().find("Drive Letter for Ostrel's SDK CD:"), std::string::npos);
}

TEST_F(TerminalTest, BreakKeyDuringACopyEndsAtOnceWithTheDisketteInOrder) {
  // Large files; the root files are empty, so the first copy to read a block
  // is the first directory's.
  TempDir big;
  const std::string cd = big.file("cd");
  test_support::make_sample_cd(cd, "", 90);
  for (const char* root : {"FILES01.DAT", "INSTALL.EXE", "PINSTALL.VXM"})
    std::ofstream(cd + "/WORKSHOP/VORKA/" + root, std::ios::trunc);
  auto pane =
      start("--pace off --cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(images[0]));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  // The key that starts the build with the break key right behind it: the
  // break is seen between two blocks of a copy.
  pane->send_keys(" \x03");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_EQ(pane->capture().find("system = "), std::string::npos) << pane->capture();
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  // Every file on the diskette is whole.
  for (const std::string& path : test_support::mtools_tree(images[0])) {
    if (path.back() == '/') continue;
    SCOPED_TRACE(path);
    EXPECT_TRUE(test_support::mtools_read(images[0], path) ==
                read_host_file(test_support::cd_file(cd, path)));
  }
}

TEST_F(TerminalTest, FailureReasonAndReportFollowTheLastScreen) {
  // A key at the failure stop ends the run; so does a signal during its key
  // wait, which writes what was ready before it.
  struct Case {
    const char* how;
    std::function<void(test_support::TmuxSession&)> end;
    int status;
  } cases[] = {
      {"a key", [](test_support::TmuxSession& pane) { pane.send_keys("x"); }, 1},
      {"SIGTERM", [](test_support::TmuxSession& pane) { pane.signal_program(SIGTERM); },
       128 + SIGTERM},
  };
  const std::string cd = cd_without_a_directory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(work.file("stty-after"));
    auto pane =
        start("--pace off --cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(images[0]));
    ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
    pane->send_keys("da ");
    ASSERT_TRUE(pane->wait_for("system = 1, error = 13"));
    c.end(*pane);
    ASSERT_TRUE(pane->wait_for_end());
    expect_terminal_given_back(c.status);
    // Written after the terminal was given back, they stay below the last
    // screen: why the copy failed, then what the diskette holds.
    const std::string shown = pane->capture();
    const size_t stop = shown.find("system = 1, error = 13");
    const size_t reason = shown.find("vorka-builder: A: ");
    const size_t report = shown.find(" bytes free");
    ASSERT_NE(stop, std::string::npos) << shown;
    ASSERT_NE(reason, std::string::npos) << shown;
    ASSERT_NE(report, std::string::npos) << shown;
    EXPECT_LT(stop, reason) << shown;
    EXPECT_LT(reason, report) << shown;
    EXPECT_NE(shown.find("File not found - D:velkora\\lib"), std::string::npos) << shown;
  }
}

// Job control as in an interactive shell: the terminal's suspend character,
// as stty has it, stops the run; the shell takes the terminal; `fg`
// continues the run once the test presses Enter, and the screen comes back.
TEST_F(TerminalTest, SuspendCharacterStopsTheRunAndFgDrawsItAgain) {
  struct Case {
    const char* stty;     // the suspend character set before the run
    const char* suspend;  // its key, or "" for none: then kill -TSTP stops it
  } cases[] = {{"", "C-z"}, {"stty susp ^X;", "C-x"}, {"stty susp undef;", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stty);
    for (const char* file : {"stty-after", "status"}) fs::remove(work.file(file));
    const std::string command =
        std::string("set -m; ") + c.stty + " echo the shell before the run; stty -a > " +
        shell_quote(work.file("stty-before")) + "; " + shell_quote(builder) + " --pace off " +
        machine(all_images()) + "; stty -a > " + shell_quote(work.file("stty-stopped")) +
        "; echo the shell has the terminal; read -r; fg; echo $? > " +
        shell_quote(work.file("status")) + "; stty -a > " + shell_quote(work.file("stty-after"));
    test_support::TmuxSession pane(command);
    ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:"));
    if (std::string(c.suspend) != "C-z") {
      // Not the suspend character: Ctrl-Z is a key, here a wrong answer.
      pane.send_keys("C-z", false);
      ASSERT_TRUE(pane.wait_for("Sorry, Drive can't be found")) << pane.capture();
      pane.send_keys(" ");
      ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:"));
    }
    pane.send_keys("d");
    ASSERT_TRUE(pane.wait_for("Enter Drive Letter to copy files to:")) << pane.capture();
    const std::string program_screen = pane.capture();

    if (*c.suspend != '\0')
      pane.send_keys(c.suspend, false);
    else
      pane.signal_program(SIGTSTP);
    ASSERT_TRUE(pane.wait_for("the shell has the terminal")) << pane.capture();
    const std::string shell_screen = pane.capture();
    EXPECT_NE(shell_screen.find("the shell before the run"), std::string::npos) << shell_screen;
    EXPECT_EQ(shell_screen.find("Drive Locations"), std::string::npos) << shell_screen;
    EXPECT_EQ(terminal_modes(work.file("stty-stopped")), terminal_modes(work.file("stty-before")));

    pane.send_keys("Enter", false);
    ASSERT_TRUE(pane.wait_for("Drive Locations")) << pane.capture();
    for (int attempt = 0; attempt < 100 && pane.capture() != program_screen; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pane.capture(), program_screen);
    pane.send_keys("a");
    EXPECT_TRUE(pane.wait_for("Press any Key when ready")) << pane.capture();
    pane.send_keys("C-c", false);
    ASSERT_TRUE(pane.wait_for_end());
    expect_terminal_given_back(130);
  }
}

// `kill %1` on a stopped job, as a shell sends it (SIGTERM, then SIGCONT),
// ends the run with its report, though in the background now: the terminal,
// given back at the stop, is the shell's and is left alone.
TEST_F(TerminalTest, AStoppedRunEndsOnATerminateSignalInTheBackground) {
  // An interactive shell takes the terminal back at the stop; 148 is "stopped".
  const std::string command =
      "stty -a > " + shell_quote(work.file("stty-before")) + "; " + shell_quote(builder) + " " +
      machine(all_images()) + " 2> " + shell_quote(work.file("err")) +
      "; kill %1; for i in $(seq 100); do wait %1 2>/dev/null; s=$?; [ $s -ne 148 ] && break; sleep 0.1; "
      "done; echo $s > " +
      shell_quote(work.file("status")) + "; stty -a > " + shell_quote(work.file("stty-after")) +
      "; echo the shell goes on";
  test_support::TmuxSession pane("exec bash --norc --noprofile -i -c " + shell_quote(command));
  ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane.signal_program(SIGTSTP);
  ASSERT_TRUE(pane.wait_for("the shell goes on")) << pane.capture();
  ASSERT_TRUE(fs::exists(work.file("stty-after")));
  EXPECT_EQ(terminal_modes(work.file("stty-after")), terminal_modes(work.file("stty-before")));
  // The shell may reap the job and drop it before `wait %1` asks (127, "no
  // such job"): the status is then unknown, and the report shows the end.
  const std::string status = read_host_file(work.file("status"));
  if (status != "127\n") {
    EXPECT_EQ(status, std::to_string(128 + SIGTERM) + "\n");
  }
  EXPECT_EQ(read_host_file(work.file("err")).rfind("vorka-builder: A: " + images[0] + ": ", 0), 0u);
}

TEST_F(TerminalTest, ARunContinuedInTheBackgroundDrawsNothing) {
  auto pane = background_until_it_reads_keys(
      "await fg; fg; echo $? > " + shell_quote(work.file("status")) + "; stty -a > " +
      shell_quote(work.file("stty-after")) + "; echo the shell goes on");
  // It read the keys after a drawing step: anything drawn came before that.
  const std::string output = pane_output("stopped 149 on reading");
  const size_t continued = output.find("continued in the background");
  const size_t stopped = output.find("stopped 149 on reading");
  ASSERT_NE(continued, std::string::npos);
  ASSERT_NE(stopped, std::string::npos);
  EXPECT_EQ(output.substr(continued, stopped - continued).find('\x1b'), std::string::npos)
      << output.substr(continued, stopped - continued);
  const std::string shell_screen = pane->capture();
  EXPECT_NE(shell_screen.find("continued in the background"), std::string::npos) << shell_screen;
  EXPECT_EQ(shell_screen.find("\u2550"), std::string::npos) << shell_screen;
  // Once `fg` has given it the terminal, the break key ends it.
  std::ofstream{work.file("fg")};
  ASSERT_TRUE(pane->wait_for_alternate_screen()) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for("the shell goes on")) << pane->capture();
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, FgAfterAStopOnReadingDrawsTheWholeScreenAtOnce) {
  auto pane = background_until_it_reads_keys("fg; echo $? > " + shell_quote(work.file("status")) +
                                             "; stty -a > " + shell_quote(work.file("stty-after")));
  // No key is pressed: the screen comes back by itself, all of it.
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("\u2554\u2550 VORKA Diskette Builder v1.0 \u2550"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("A: disk 1 of 3, VORKA1.img"), std::string::npos) << screen;
  pane->send_keys("d");
  EXPECT_TRUE(pane->wait_for("Enter Drive Letter to copy files to:")) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, TerminateSignalGivesTheTerminalBack) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->signal_program(SIGTERM);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(128 + SIGTERM);
}

TEST_F(TerminalTest, SignalsAtEveryStageGiveTheTerminalBack) {
  struct Stage {
    const char* name;
    const char* pace;
    std::function<void(test_support::TmuxSession&)> reach;
  } stages[] = {
      {"while a window opens", "on",
       [](test_support::TmuxSession& pane) { pane.wait_for("\u2550"); }},
      {"at a question", "off",
       [](test_support::TmuxSession& pane) { pane.wait_for("Drive Letter for Ostrel's SDK CD:"); }},
      {"while copying", "off",
       [](test_support::TmuxSession& pane) {
         pane.wait_for("Drive Letter for Ostrel's SDK CD:");
         pane.send_keys("da ");
       }},
  };
  for (const Stage& stage : stages) {
    for (int signal : {SIGTERM, SIGHUP, SIGSEGV}) {
      SCOPED_TRACE(std::string(stage.name) + ", signal " + std::to_string(signal));
      fs::remove(work.file("stty-after"));
      auto pane = start(std::string("--pace ") + stage.pace + " " + machine(all_images()));
      stage.reach(*pane);
      pane->signal_program(signal);
      ASSERT_TRUE(pane->wait_for_end());
      expect_terminal_given_back(128 + signal);
    }
  }
}

}  // namespace
}  // namespace e2e
