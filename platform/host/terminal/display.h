#pragma once
// The hosted PC's screen on the terminal: video memory mirrored through the
// renderer, the machine's status line under it, resizes followed. Draws
// nothing when the session has no terminal to draw on.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/machine/home.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/video/video_adapter.h"
#include "platform/host/vt/terminal_renderer.h"

namespace host {

class Display : public DisplaySink {
 public:
  using Sink = std::function<void(std::string_view bytes)>;

  // For the terminal the session draws on, as it describes it.
  Display(TerminalSession* session, AdapterKind adapter);
  // Renders into `sink` as for a terminal of `rows` x 80 (benchmarks, tests).
  Display(Sink sink, AdapterKind adapter, const TerminalCapabilities& terminal = {}, int rows = 26);

  bool active() const override {
    return sink_ != nullptr || (session_ != nullptr && session_->display_is_terminal());
  }
  // Sends what changed since the last call.
  void present(const ScreenFrame& frame) override;
  // Whether the screen is shown: not replaced by the notice of a terminal too
  // small for it, as of the last present().
  bool fits() const override { return !active() || renderer_.fits(); }
  // Gives the terminal back (TerminalSession::finish).
  void finish(bool show_last_screen) override {
    if (session_ != nullptr) session_->finish(show_last_screen);
  }
  // Bytes sent so far, for the benchmarks.
  uint64_t bytes_sent() const { return bytes_sent_; }

 private:
  TerminalSession* session_ = nullptr;
  Sink sink_;
  TerminalRenderer renderer_;
  uint64_t bytes_sent_ = 0;
};

}  // namespace host
