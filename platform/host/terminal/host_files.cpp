// The host's files as the machine meets them outside its media: through
// std::filesystem (../std_filesystem/), new image files made with O_EXCL.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/std_filesystem/std_host_files.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Why `path` could not be created new. A link to a missing file "exists" for
// the creation, which never follows it: say what it is.
std::string creation_failure(const std::string& path, int error_number) {
  std::error_code failed;
  const fs::path target = fs::read_symlink(path, failed);
  if (error_number == EEXIST && !failed && !fs::exists(path, failed) && !failed)
    return path + ": cannot create: it is a symbolic link to " + target.string() +
           ", which does not exist";
  return path + ": cannot create: " + std::strerror(error_number);
}

}  // namespace

HostFileStatus host_file_status(const std::string& path) { return std_host_file_status(path); }

bool create_host_file(const std::string& path, uint64_t size_bytes, std::string* error) {
  // O_EXCL: made here, never a file that exists, nor where a link points.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = creation_failure(path, errno);
    return false;
  }
  const bool sized = ::ftruncate(fd, static_cast<off_t>(size_bytes)) == 0;
  const int sizing_error = errno;
  ::close(fd);
  if (sized) return true;
  *error = path + ": cannot write: " + std::strerror(sizing_error);
  ::unlink(path.c_str());
  return false;
}

void remove_host_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace host
