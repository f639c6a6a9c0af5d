/*
 * Turns each screen frame into terminal bytes and sends them to the caller's sink or, without one,
 * to the session. The renderer is given its size and invalidated before the first frame and again
 * after a resize, and present() sends only what its update returns.
 */
#include "platform/host/terminal/display.h"

namespace host {

namespace {

TerminalRenderer make_renderer(AdapterKind adapter, const TerminalCapabilities& terminal) {
  return TerminalRenderer(
      adapter == AdapterKind::monochrome ? Adapter::monochrome : Adapter::colour, terminal);
}

}  // namespace

Display::Display(TerminalSession* session, AdapterKind adapter)
    : session_(session),
      renderer_(make_renderer(adapter,
                              session != nullptr ? session->terminal() : TerminalCapabilities{})) {
  // Without a terminal the renderer stays unsized; present() returns before using it.
  if (active()) {
    const auto [rows, columns] = session_->size();
    renderer_.set_terminal_size(rows, columns);
    renderer_.invalidate();
  }
}

Display::Display(Sink sink, AdapterKind adapter, const TerminalCapabilities& terminal, int rows)
    : sink_(std::move(sink)), renderer_(make_renderer(adapter, terminal)) {
  renderer_.set_terminal_size(rows, 80);
  renderer_.invalidate();
}

void Display::present(const ScreenFrame& frame) {
  if (!active()) return;
  // Handled before the update, so this very frame is drawn for the new size. A display with a sink
  // keeps its first size.
  if (session_ != nullptr && session_->take_resize()) {
    const auto [rows, columns] = session_->size();
    renderer_.set_terminal_size(rows, columns);
    renderer_.invalidate();
  }
  ScreenImage image;
  image.cells = frame.cells;
  image.cursor_row = frame.cursor_row;
  image.cursor_column = frame.cursor_column;
  const std::string bytes = renderer_.update(image, frame.status.text, frame.status.warning);
  if (bytes.empty()) return;
  bytes_sent_ += bytes.size();
  // With no sink, active() above has already shown that there is a session.
  if (sink_)
    sink_(bytes);
  else
    session_->write(bytes);
}

}  // namespace host
