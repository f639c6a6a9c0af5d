/*
 * Waits up to a timeout for input, then reads once, keeping silence distinct from end of input.
 */
#include "platform/host/terminal/fd_key_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int FdKeySource::read_bytes(int timeout_ms, uint8_t* bytes, int size) {
  pollfd request{fd_, POLLIN, 0};
  if (::poll(&request, 1, timeout_ms) <= 0) return 0;
  const ssize_t got = ::read(fd_, bytes, static_cast<size_t>(size));
  // Interrupted or momentarily empty reads count as silence, not as the end.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return got <= 0 ? bytes_ended : static_cast<int>(got);
}

}  // namespace host
