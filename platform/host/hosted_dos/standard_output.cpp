/*
 * Sends program text to one of three targets: the screen byte by byte, a string, or a file through
 * a buffer. Only the file path holds bytes back, so flush matters to it alone.
 */
#include "platform/host/hosted_dos/standard_output.h"

namespace host {

void console_put(VideoAdapter& video, char byte, bool text_mode) {
  if (byte == '\t') {
    // At least one space goes out: column 5 takes three, column 8 a full eight.
    do video.teletype(' ');
    while (video.cursor_column() % 8 != 0);
    return;
  }
  if (byte == '\n' && text_mode) video.teletype('\r');
  video.teletype(static_cast<uint8_t>(byte));
}

StandardOutput::StandardOutput(Target target, ByteSink* file, VideoAdapter& video)
    : target_(target), file_(file), video_(video) {}

StandardOutput::~StandardOutput() { flush(); }

void StandardOutput::write(std::string_view text) {
  switch (target_) {
    case Target::console:
      for (char c : text) console_put(video_, c, true);
      return;
    case Target::capture: captured_ += text; return;
    case Target::file:
      // Text mode: each line end goes out as carriage return and line feed.
      for (char c : text) {
        // A flush may fall between the two bytes of a line end.
        if (c == '\n') put('\r');
        put(c);
      }
      return;
  }
}

void StandardOutput::put(char byte) {
  buffer_ += byte;
  if (buffer_.size() == buffer_bytes) flush();
}

void StandardOutput::flush() {
  // Without a file the buffered bytes are dropped.
  if (!buffer_.empty() && file_ != nullptr) file_->write(buffer_);
  buffer_.clear();
}

}  // namespace host
