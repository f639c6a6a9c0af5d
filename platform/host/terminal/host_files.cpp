// The host's files as the machine meets them outside its media, through the
// file system's own calls.
#include "platform/host/media/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

HostFileKind kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::not_found: return HostFileKind::absent;
    case fs::file_type::regular: return HostFileKind::file;
    case fs::file_type::directory: return HostFileKind::folder;
    case fs::file_type::block: return HostFileKind::device;
    case fs::file_type::symlink: return HostFileKind::link;
    default: return HostFileKind::other;
  }
}

// Why `path` could not be created new. A link to a missing file "exists" for
// the creation, which never follows it: say what it is.
std::string creation_failure(const std::string& path, int error_number) {
  std::error_code failed;
  const fs::path target = fs::read_symlink(path, failed);
  if (error_number == EEXIST && !failed && !fs::exists(path, failed) && !failed)
    return path + ": cannot create: it is a symbolic link to " + target.string() + ", which does not exist";
  return path + ": cannot create: " + std::strerror(error_number);
}

}  // namespace

HostFileStatus host_file_status(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error == std::errc::no_such_file_or_directory) return {HostFileKind::absent, 0, error.message()};
  if (error) return {HostFileKind::unreadable, 0, error.message()};
  HostFileStatus found{kind_of(status.type()), 0, ""};
  if (found.kind == HostFileKind::file) found.links = fs::hard_link_count(path, error);
  return found;
}

std::vector<std::string> host_real_path(const std::string& path) {
  std::error_code error;
  fs::path at = fs::absolute(path, error);
  for (int links = 0; !error && links < 40 && fs::is_symlink(at, error); ++links)
    at = at.parent_path() / fs::read_symlink(at, error);
  const fs::path real = fs::weakly_canonical(at, error);
  if (error) return {};
  std::vector<std::string> way;
  fs::path so_far;
  for (const fs::path& part : real) {
    so_far /= part;
    way.push_back(so_far.string());
  }
  return way;
}

std::vector<HostFolderEntry> host_folder_entries(const std::string& path) {
  std::vector<HostFolderEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code examined;
    entries.push_back({it->path().filename().string(), kind_of(it->symlink_status(examined).type())});
  }
  std::sort(entries.begin(), entries.end(),
            [](const HostFolderEntry& a, const HostFolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::string host_path_in(const std::string& folder, const std::string& name) {
  std::string spelt = (fs::path(folder) / name).lexically_normal().string();
  if (spelt.size() > 1 && spelt.back() == '/') spelt.pop_back();  // "cd/.." is "cd/" lexically
  return spelt;
}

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
