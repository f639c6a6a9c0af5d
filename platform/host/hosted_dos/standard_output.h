#pragma once
// The program's standard output, DOS handle 1, in text mode. On the console
// it appears at the hardware cursor as DOS writes it; redirected, it collects
// in a 512-byte buffer written when full and at the end, each line end as
// carriage return and line feed; tests capture the text as written.
#include <string>
#include <string_view>

#include "platform/host/machine/home.h"
#include "platform/host/video/video_adapter.h"

namespace host {

class StandardOutput {
 public:
  enum class Target { console, file, capture };

  // `file`: where the redirected bytes go (Target::file only).
  StandardOutput(Target target, ByteSink* file, VideoAdapter& video);
  ~StandardOutput();

  Target target() const { return target_; }
  // '\n' is a line end: carriage return and line feed on the console and
  // redirected.
  void write(std::string_view text);
  void flush();
  const std::string& captured() const { return captured_; }

 private:
  static constexpr size_t buffer_bytes = 512;

  void put(char byte);  // into the buffer of redirected output

  Target target_;
  ByteSink* file_;
  VideoAdapter& video_;
  std::string buffer_;
  std::string captured_;
};

// DOS console output of one byte: tabs to the next multiple of eight, a line
// feed as carriage return and line feed when `text_mode`, the rest teletype.
void console_put(VideoAdapter& video, char byte, bool text_mode);

}  // namespace host
