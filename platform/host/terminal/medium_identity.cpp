#include "platform/host/media/medium_identity.h"

#include <sys/stat.h>

namespace host {

std::string medium_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";
  // A device by its number, whichever node names it.
  if (S_ISBLK(info.st_mode)) return "device " + std::to_string(info.st_rdev);
  return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace host
