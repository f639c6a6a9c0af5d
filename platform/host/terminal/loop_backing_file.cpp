#include "platform/host/terminal/loop_backing_file.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/host/terminal/standard_handles.h"

namespace host {

std::optional<LoopBacking> loop_backing(int fd) {
  struct stat info {};
  // Partitions of a loop device answer for the whole device: only the whole one counts.
  if (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || major(info.st_rdev) != LOOP_MAJOR)
    return std::nullopt;
  loop_info64 status{};
  if (::ioctl(fd, LOOP_GET_STATUS64, &status) != 0) return std::nullopt;
  // The kernel gives the file's device in the old packed form: major in bits
  // 8 to 19, minor in bits 0 to 7 and 20 to 31.
  const auto packed = status.lo_device;
  const unsigned file_major = static_cast<unsigned>((packed >> 8) & 0xFFF);
  const unsigned file_minor = static_cast<unsigned>((packed & 0xFF) | ((packed >> 12) & 0xFFF00));
  return LoopBacking{makedev(file_major, file_minor), static_cast<ino_t>(status.lo_inode),
                     status.lo_offset, status.lo_sizelimit};
}

int open_loop_backing_file(int fd) {
  const std::optional<LoopBacking> backing = loop_backing(fd);
  struct stat device {};
  if (!backing || ::fstat(fd, &device) != 0) return -1;
  // The kernel's name of the file; it follows renames, and the file found
  // there is checked to be the one attached.
  std::ifstream named("/sys/dev/block/" + std::to_string(major(device.st_rdev)) + ":" +
                      std::to_string(minor(device.st_rdev)) + "/loop/backing_file");
  std::string path;
  if (!std::getline(named, path) || path.empty()) return -1;
  const int file =
      above_standard_handles(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (file >= 0 && ::fstat(file, &info) == 0 && info.st_dev == backing->device &&
      info.st_ino == backing->inode)
    return file;
  if (file >= 0) ::close(file);
  return -1;
}

}  // namespace host
