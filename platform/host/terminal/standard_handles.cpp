#include "platform/host/terminal/standard_handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool open_closed_standard_handles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

int above_standard_handles(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  return moved;
}

}  // namespace host
