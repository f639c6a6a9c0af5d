/*
 * Turns one vectored write into successive pwrite calls, each starting where the last ended.
 */
#include "vector_writes.h"

#include <unistd.h>

#undef pwritev

extern "C" ssize_t vorka_pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
  ssize_t done = 0;
  for (int i = 0; i < count; ++i) {
    const ssize_t put = pwrite(fd, parts[i].iov_base, parts[i].iov_len, offset + done);
    // Bytes already written are reported before the error.
    if (put < 0) return done > 0 ? done : -1;
    done += put;
    if (static_cast<size_t>(put) < parts[i].iov_len) break;  // a short write: the caller goes on
  }
  return done;
}
