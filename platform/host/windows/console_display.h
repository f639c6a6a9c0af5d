#pragma once
// The hosted PC's screen in the Windows console: video memory written as
// console cells, the machine's status line under it when the window has a
// row to spare, blinking text and the cursor, resizes followed. Draws
// nothing when the session has no console to draw on.
#include <array>
#include <cstdint>

#include "platform/host/machine/home.h"
#include "platform/host/video/video_adapter.h"
#include "platform/host/windows/console_session.h"

namespace host {

class ConsoleDisplay : public DisplaySink {
 public:
  ConsoleDisplay(ConsoleSession* session, AdapterKind adapter);

  bool active() const override { return session_ != nullptr && session_->display_is_console(); }
  // Writes what changed since the last call.
  // A warning takes the screen's bottom row where the window has no row to
  // spare; the drives and hints only show under the screen.
  void present(const ScreenFrame& frame) override;
  // Whether the screen is shown, not the notice of a window too small for
  // it, as of the last present().
  bool fits() const override { return !active() || fits_; }
  void finish(bool show_last_screen) override {
    if (session_ != nullptr) session_->finish(show_last_screen);
  }

 private:
  static constexpr int cells = VideoAdapter::cells + VideoAdapter::columns;  // and the status row

  void draw_notice(int rows, int columns);
  void show_cursor(bool visible, int row, int column);

  ConsoleSession* session_;
  AdapterKind adapter_;
  bool fits_ = true;
  bool valid_ = false;  // shown_ is what the console shows
  bool notice_shown_ = false;
  std::array<CHAR_INFO, cells> shown_{};
  bool cursor_visible_ = false;
  int cursor_row_ = -1, cursor_column_ = -1;
};

}  // namespace host
