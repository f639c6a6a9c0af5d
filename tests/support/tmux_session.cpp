/*
 * Runs a shell command inside a private tmux server and drives it by building tmux command lines.
 * The constructor starts the server and the command, the other methods query or steer the one
 * session named "test", and the destructor kills the server. They all reach it through tmux(),
 * which adds the socket name and returns what tmux printed. The waits poll those queries until
 * they hold.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/run_command.h"

namespace test_support {

namespace {

bool poll_until(int timeout_ms, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& shell_command, int columns, int rows,
                         const std::string& output_log) {
  static int sessions = 0;
  // Process id and counter give each session its own socket, so kill-server in the destructor ends
  // only this one.
  socket_ = "vorka-test-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions);
  // A placeholder bash holds the pane while the options and the output pipe are set. Only then
  // does respawn-pane replace it with the command, whose first output and early exit are thus not
  // missed.
  tmux("-f /dev/null new-session -d -s test -x " + std::to_string(columns) + " -y " +
       std::to_string(rows) + " " + shell_quote("exec bash --norc --noprofile"));
  tmux("set-option -t test remain-on-exit on");
  tmux("set-option -t test status off");
  tmux("resize-window -t test -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  if (!output_log.empty())
    tmux("pipe-pane -t test " + shell_quote("cat >> " + shell_quote(output_log)));
  tmux("respawn-pane -k -t test " +
       shell_quote("bash --norc --noprofile -c " + shell_quote(shell_command)));
}

TmuxSession::~TmuxSession() { tmux("kill-server"); }

std::string TmuxSession::tmux(const std::string& arguments) const {
  return run_command("tmux -L " + socket_ + " " + arguments + " 2>/dev/null").output;
}

std::string TmuxSession::capture(bool escapes) const {
  return tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t test");
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) const {
  // Captured rows are separated by newlines, so text that runs over a row's end is not found.
  return poll_until(timeout_ms, [&] { return capture().find(text) != std::string::npos; });
}

bool TmuxSession::wait_for_alternate_screen(int timeout_ms) const {
  return poll_until(timeout_ms,
                    [&] { return tmux("display-message -p -t test '#{alternate_on}'") == "1\n"; });
}

bool TmuxSession::wait_for_end(int timeout_ms) const {
  return poll_until(timeout_ms,
                    [&] { return tmux("display-message -p -t test '#{pane_dead}'") == "1\n"; });
}

void TmuxSession::send_keys(const std::string& keys, bool literal) const {
  tmux("send-keys -t test " + std::string(literal ? "-l " : "") + shell_quote(keys));
}

void TmuxSession::resize(int columns, int rows) const {
  tmux("resize-window -t test -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxSession::cursor() const {
  return tmux("display-message -p -t test '#{cursor_x},#{cursor_y}'");
}

int TmuxSession::shell_pid() const {
  // The leading 0 makes empty output read as 0, where std::stoi would throw; "1234\n" still gives
  // 1234.
  return std::stoi("0" + tmux("display-message -p -t test '#{pane_pid}'"));
}

void TmuxSession::signal_program(int signal) const {
  run_command("pkill -" + std::to_string(signal) + " -P " + std::to_string(shell_pid()));
}

}  // namespace test_support
