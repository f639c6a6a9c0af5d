#pragma once
// A program run in a real terminal: a detached tmux session of its own, whose
// screen can be read back and to which keys can be sent.
#include <string>

namespace test_support {

class TmuxSession {
 public:
  // Runs `shell_command` with bash in a pane of `columns` x `rows`. The pane
  // stays after the command ends, so its last screen can still be read.
  // With `output_log`, everything the command writes to the pane is also
  // appended to that file, byte for byte.
  TmuxSession(const std::string& shell_command, int columns = 80, int rows = 26,
              const std::string& output_log = "");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The pane's text; with `escapes`, with its colours as SGR sequences.
  std::string capture(bool escapes = false) const;
  // Waits until the pane shows `text`; false after `timeout_ms`.
  bool wait_for(const std::string& text, int timeout_ms = 30000) const;
  // Waits until the pane shows its alternate screen; false after `timeout_ms`.
  bool wait_for_alternate_screen(int timeout_ms = 30000) const;
  // Waits until the command has ended; false after `timeout_ms`.
  bool wait_for_end(int timeout_ms = 30000) const;
  // tmux key names ("Enter", "C-c") or, with `literal`, text as typed.
  void send_keys(const std::string& keys, bool literal = true) const;
  // Resizes the pane, as a person dragging the terminal window's corner.
  void resize(int columns, int rows) const;
  // The cursor's place in the pane, as "column,row" from 0.
  std::string cursor() const;
  // The process id of the shell running the command.
  int shell_pid() const;
  // Sends `signal` to the shell's children: the program the command runs.
  void signal_program(int signal) const;

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
};

}  // namespace test_support
