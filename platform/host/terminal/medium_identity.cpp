#include "platform/host/media/medium_identity.h"

#include <fcntl.h>
#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/host/terminal/loop_backing_file.h"

namespace host {

namespace {

std::string identity_of(const struct stat& info) {
  // A device by its number, whichever node names it.
  if (S_ISBLK(info.st_mode)) return "device " + std::to_string(info.st_rdev);
  return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace

std::string medium_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";
  // A loop device is the file it reads and writes, or a part of it; that
  // file may be a device, even another loop device.
  int device = -1;
  std::string part;
  for (int depth = 0; depth < 8 && S_ISBLK(info.st_mode) && major(info.st_rdev) == LOOP_MAJOR;
       ++depth) {
    if (device < 0) device = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const std::optional<LoopBacking> backing = device >= 0 ? loop_backing(device) : std::nullopt;
    if (!backing) break;
    if (backing->offset != 0 || backing->size_limit != 0)
      part += " from " + std::to_string(backing->offset) + " for " +
              std::to_string(backing->size_limit);
    const int file = open_loop_backing_file(device);
    ::close(device);
    device = file;
    if (file < 0 || ::fstat(file, &info) != 0) {
      // Known by its device and inode alone (it cannot be opened here).
      info = {};
      info.st_mode = S_IFREG;
      info.st_dev = backing->device;
      info.st_ino = backing->inode;
      break;
    }
  }
  if (device >= 0) ::close(device);
  return identity_of(info) + part;
}

}  // namespace host
