#include "platform/host/hosted_dos/standard_output.h"

#include <unistd.h>

#include <cerrno>

namespace host {

void console_put(VideoAdapter& video, char byte, bool text_mode) {
  if (byte == '\t') {
    do video.teletype(' ');
    while (video.cursor_column() % 8 != 0);
    return;
  }
  if (byte == '\n' && text_mode) video.teletype('\r');
  video.teletype(static_cast<uint8_t>(byte));
}

StandardOutput::StandardOutput(Target target, int fd, VideoAdapter& video)
    : target_(target), fd_(fd), video_(video) {}

StandardOutput::~StandardOutput() { flush(); }

void StandardOutput::write(std::string_view text) {
  switch (target_) {
    case Target::console:
      for (char c : text) console_put(video_, c, true);
      return;
    case Target::capture:
      captured_ += text;
      return;
    case Target::file:
      for (char c : text) {
        buffer_ += c;
        if (buffer_.size() == buffer_bytes) flush();
      }
      return;
  }
}

void StandardOutput::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // nowhere to write to: the output is lost, as on DOS
    done += static_cast<size_t>(written);
  }
  buffer_.clear();
}

}  // namespace host
