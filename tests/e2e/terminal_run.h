#pragma once
// The built program run in a real terminal, a tmux pane, as a person runs it.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/scripted_run.h"
#include "support/tmux_session.h"
#include "support/virtual_terminal.h"

namespace e2e {

// What the builder finds in its environment: a terminal type, COLORTERM and a
// locale, the test's own rather than whatever ran the tests.
inline const std::string truecolor_xterm = "TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8";

// Each update the builder sent, as far as the end of its synchronized output.
inline std::vector<std::string> updates(const std::string& output) {
  constexpr std::string_view end = "\x1b[?2026l";
  std::vector<std::string> updates;
  for (size_t start = 0, at; (at = output.find(end, start)) != std::string::npos;
       start = at + end.size())
    updates.push_back(output.substr(start, at + end.size() - start));
  return updates;
}

inline std::string screen_text(const test_support::VirtualTerminal& terminal) {
  std::string text;
  for (int row = 0; row < terminal.rows(); ++row) text += terminal.row_text(row) + "\n";
  return text;
}

// In a terminal: what shows, and the terminal as it was afterwards.
class TerminalTest : public EndToEndTest {
 protected:
  // Runs the builder in the test's folder; everything written to the pane is
  // kept in work.file("pane-output").
  std::unique_ptr<test_support::TmuxSession> start(const std::string& arguments,
                                                   const std::string& terminal = truecolor_xterm,
                                                   int columns = 80, int rows = 26) {
    const std::string command =
        "cd " + shell_quote(work.path()) + " && stty -a > " +
        shell_quote(work.file("stty-before")) + "; " + "env -u LC_ALL -u LC_CTYPE -u COLORTERM " +
        terminal + " " + shell_quote(builder) + " " + arguments + "; echo $? > " +
        shell_quote(work.file("status")) + "; stty -a > " + shell_quote(work.file("stty-after"));
    return std::make_unique<test_support::TmuxSession>(command, columns, rows,
                                                       work.file("pane-output"));
  }

  // What the pane was sent, waiting up to 30 s for `text` to be in it.
  std::string pane_output(const std::string& text) {
    std::string output;
    for (int attempt = 0; attempt < 600; ++attempt) {
      output = read_host_file(work.file("pane-output"));
      if (output.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return output;
  }

  // The terminal's modes as `stty -a` shows them; its size is the window's own.
  std::string terminal_modes(const std::string& file) {
    std::string modes = read_host_file(file);
    const size_t rows = modes.find("rows "), columns = modes.find("; ", modes.find("columns "));
    if (rows != std::string::npos && columns != std::string::npos)
      modes.erase(rows, columns + 2 - rows);
    return modes;
  }

  void expect_terminal_given_back(int status) {
    ASSERT_TRUE(fs::exists(work.file("stty-after")));
    EXPECT_EQ(terminal_modes(work.file("stty-after")), terminal_modes(work.file("stty-before")));
    EXPECT_EQ(read_host_file(work.file("status")), std::to_string(status) + "\n");
  }

  // A run stopped while a window opens and continued with `bg`: reading the
  // line typed ahead at the shell stops it again (SIGTTIN, 128 + 21), after
  // which the shell runs `then`, where `await NAME` waits for work.file(NAME)
  // to exist. Everything the pane is sent goes to work.file("pane-output").
  std::unique_ptr<test_support::TmuxSession> background_until_it_reads_keys(
      const std::string& then) {
    const std::string command =
        "await() { for i in $(seq 600); do [ -e " + shell_quote(work.path()) +
        "/\"$1\" ] && break; sleep 0.1; done; }; stty -a > " +
        shell_quote(work.file("stty-before")) + "; " + shell_quote(builder) + " --pace on " +
        machine(all_images()) + " 2> " + shell_quote(work.file("err")) +
        "; echo the shell has the terminal; await go; echo continued in the background; bg; wait %1; "
        "echo stopped $? on reading; " +
        then;
    auto pane = std::make_unique<test_support::TmuxSession>(
        "exec bash --norc --noprofile -i -c " + shell_quote(command), 80, 26,
        work.file("pane-output"));
    EXPECT_TRUE(pane->wait_for("\u2550"));
    pane->signal_program(SIGTSTP);
    EXPECT_TRUE(pane->wait_for("the shell has the terminal")) << pane->capture();
    // Echoed, the line waits in the terminal for a reader: the shell reads none.
    pane->send_keys("typed ahead");
    pane->send_keys("Enter", false);
    EXPECT_TRUE(pane->wait_for("typed ahead")) << pane->capture();
    std::ofstream{work.file("go")};
    // Sent to the pane, though `then` may cover it at once.
    EXPECT_NE(pane_output("stopped 149 on reading").find("stopped 149 on reading"),
              std::string::npos);
    return pane;
  }
};

}  // namespace e2e
