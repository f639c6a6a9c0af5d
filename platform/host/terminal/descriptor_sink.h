#pragma once
// Bytes to a descriptor of the terminal home: standard error's report,
// standard output when it is redirected.
#include <cstddef>

#include "platform/host/machine/home.h"

namespace host {

// Writes all `length` bytes to `fd`, again after an interrupted write; false
// when it cannot. Safe in a signal handler.
bool write_all(int fd, const char* bytes, size_t length);

class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  // Writes all of `bytes`; what cannot be written (nowhere to write to) is
  // lost, as on DOS.
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

}  // namespace host
