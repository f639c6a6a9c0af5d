#pragma once
// The hosted PC's screen on the terminal: video memory mirrored through the
// renderer, the machine's status line under it, resizes followed. Draws
// nothing when standard output is not a terminal.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/video/terminal_renderer.h"
#include "platform/host/video/terminal_session.h"
#include "platform/host/video/video_adapter.h"

namespace host {

class Display {
 public:
  using Sink = std::function<void(std::string_view bytes)>;

  Display(TerminalSession* session, AdapterKind adapter);
  // Renders into `sink` as for an 80 x 26 terminal (benchmarks, tests).
  Display(Sink sink, AdapterKind adapter);

  bool active() const {
    return sink_ != nullptr || (session_ != nullptr && session_->display_is_terminal());
  }
  // Sends what changed since the last call.
  void present(const VideoAdapter& video, const std::string& status_line);
  // Bytes sent so far, for the benchmarks.
  uint64_t bytes_sent() const { return bytes_sent_; }

 private:
  TerminalSession* session_ = nullptr;
  Sink sink_;
  TerminalRenderer renderer_;
  uint64_t bytes_sent_ = 0;
};

}  // namespace host
