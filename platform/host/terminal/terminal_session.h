#pragma once
// Takes over the terminal for the hosted PC and always gives it back: raw
// keys, the alternate screen, and on any end (normal, or a signal that ends
// the process) the terminal's settings, cursor, attributes and main screen
// as they were, then, if wanted, the last PC screen as plain text so nothing
// shown is lost. A stop (SIGTSTP) gives the terminal back for the while and
// a continue takes it again. One session at a time.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/host/vt/terminal_capabilities.h"

namespace host {

class TerminalSession {
 public:
  // in_fd: keys (raw mode only if it is a terminal). The display is out_fd
  // when it is a terminal; else, when keys come from a terminal, the
  // controlling terminal (/dev/tty), as full-screen filters draw; else there
  // is none. `terminal` is what that display can show. Installs the signal
  // handlers that give the terminal back. Empty while another session is
  // active.
  static std::unique_ptr<TerminalSession> start(int in_fd, int out_fd,
                                                const TerminalCapabilities& terminal = {});
  // Whether start() would find a display.
  static bool finds_display(int in_fd, int out_fd);

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();  // finish(false) unless finished

  bool display_is_terminal() const { return display_fd_ >= 0; }
  // Whether the display is out_fd itself, not the controlling terminal.
  bool display_is_output() const { return display_fd_ >= 0 && display_fd_ == out_fd_; }
  bool keys_are_terminal() const { return keys_are_terminal_; }
  const TerminalCapabilities& terminal() const { return terminal_; }

  // Writes all of `bytes` to the display; nothing while the terminal is
  // given back for a stop and not taken again (continued in the background).
  void write(std::string_view bytes);
  // Rows and columns of the terminal; 25 x 80 when unknown.
  std::pair<int, int> size() const;
  // True once after each change of the terminal's size, and after a continue
  // has taken the terminal again: then the whole screen is drawn anew.
  bool take_resize();

  // The 2000 video cells to print after an abnormal end; may be changed at any
  // time and must stay valid until finish(); nullptr for nothing.
  void set_last_screen(const uint16_t* cells);

  // Text for standard error when a signal such as SIGTERM or SIGHUP ends the
  // process, written after the terminal is given back; kept up to date by
  // the machine. Cut at 8 KB.
  void set_signal_report(std::string_view text);

  // Gives the terminal back; with `print_last_screen`, then prints the last
  // screen as text. Does nothing the second time.
  void finish(bool print_last_screen);

 private:
  TerminalSession(int in_fd, int out_fd, int display_fd, bool keys_are_terminal,
                  const TerminalCapabilities& terminal);

  int in_fd_, out_fd_;
  int display_fd_;  // -1: none; opened here when it is not out_fd
  bool keys_are_terminal_;
  TerminalCapabilities terminal_;
  bool finished_ = false;
};

}  // namespace host
