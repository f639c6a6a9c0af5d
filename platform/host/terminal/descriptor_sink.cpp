/*
 * Repeats write(2) until all bytes are taken, since one call may accept only part of them; the
 * sink ignores a failure.
 */
#include "platform/host/terminal/descriptor_sink.h"

#include <unistd.h>

#include <cerrno>

namespace host {

bool write_all(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin forever.
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

void DescriptorSink::write(std::string_view bytes) { write_all(fd_, bytes.data(), bytes.size()); }

}  // namespace host
