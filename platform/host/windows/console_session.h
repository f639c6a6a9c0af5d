#pragma once
// Takes over the Windows console for the hosted PC and always gives it back:
// a screen buffer of its own made the active one, keys as console events,
// and on any end (normal, a fault, the console window closed) the console's
// active buffer and modes as they were, then, if wanted, the last PC screen
// as text in the console so nothing shown is lost. Ctrl-C and Ctrl-Break
// are the break key, never a kill. One session at a time.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace host {

class ConsoleSession {
 public:
  // Keys come from standard input when it is a console; the screen is drawn
  // on standard output when it is a console, else on the console (CONOUT$)
  // when keys come from one, as full-screen filters draw; else there is
  // none. With `draw` false (--batch) nothing is taken: the session only
  // reports on a console closed and gives the break key.
  static std::unique_ptr<ConsoleSession> start(bool draw);
  // Whether start(true) would find a console to draw on.
  static bool finds_display();

  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;
  ~ConsoleSession();  // finish(false) unless finished

  bool display_is_console() const { return screen_ != INVALID_HANDLE_VALUE; }
  // Whether the display is standard output itself.
  bool display_is_output() const { return display_is_console() && output_is_console_; }
  bool keys_are_console() const { return keys_are_console_; }
  // The screen buffer drawn on, the console's input.
  HANDLE screen() const { return screen_; }
  HANDLE input() const { return input_; }
  // The attributes the console writes text in (its own colours).
  WORD own_attributes() const { return own_attributes_; }
  // Rows and columns of the console window.
  std::pair<int, int> size() const;
  // True once after each change of the window's size; the screen buffer is
  // then made the window's size again.
  bool take_resize();

  // Set by Ctrl-C or Ctrl-Break (and a console control event): taken once.
  bool take_break();
  // Signalled while a break is pending, for waits on the console's input.
  HANDLE break_event() const;

  // The 2000 video cells to show as text after an abnormal end; may be
  // changed at any time and must stay valid until finish(); nullptr for none.
  void set_last_screen(const uint16_t* cells);
  // Text for standard error when the console window is closed (or the user
  // logs off) before the run ends, written after the console is given back.
  void set_signal_report(std::string_view text);

  // Gives the console back; with `print_last_screen`, then writes the last
  // screen in it as text. Does nothing the second time.
  void finish(bool print_last_screen);

 private:
  ConsoleSession() = default;

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  bool keys_are_console_ = false;
  bool output_is_console_ = false;
  WORD own_attributes_ = 0x07;
  std::pair<int, int> size_{25, 80};
  bool finished_ = false;
};

}  // namespace host
