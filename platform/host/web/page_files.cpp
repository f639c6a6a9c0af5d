// The page's files as the machine meets them outside its media: the folders
// and images the page put in the in-memory file system, at paths of its own
// making, with no symbolic links among them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/host/media/host_files.h"

namespace host {

namespace {

HostFileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return HostFileKind::file;
  if (S_ISDIR(mode)) return HostFileKind::folder;
  if (S_ISBLK(mode)) return HostFileKind::device;
  if (S_ISLNK(mode)) return HostFileKind::link;
  return HostFileKind::other;
}

}  // namespace

HostFileStatus host_file_status(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return {errno == ENOENT ? HostFileKind::absent : HostFileKind::unreadable, 0, std::strerror(errno)};
  return {kind_of(info.st_mode), static_cast<uint64_t>(info.st_nlink), ""};
}

std::vector<std::string> host_real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  std::vector<std::string> way{"/"};
  const std::string real = resolved;
  for (size_t slash = real.find('/', 1); real.size() > 1; slash = real.find('/', slash + 1)) {
    way.push_back(real.substr(0, slash));
    if (slash == std::string::npos) break;
  }
  return way;
}

std::vector<HostFolderEntry> host_folder_entries(const std::string& path) {
  std::vector<HostFolderEntry> entries;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return entries;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (name == "." || name == ".." || ::lstat((path + "/" + name).c_str(), &info) != 0) continue;
    entries.push_back({name, kind_of(info.st_mode)});
  }
  ::closedir(folder);
  std::sort(entries.begin(), entries.end(),
            [](const HostFolderEntry& a, const HostFolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::string host_path_in(const std::string& folder, const std::string& name) {
  // No links: ".." is the folder above, lexically.
  std::vector<std::string> parts;
  const std::string joined = folder + "/" + name;
  for (size_t start = 0; start <= joined.size();) {
    const size_t slash = std::min(joined.find('/', start), joined.size());
    const std::string part = joined.substr(start, slash - start);
    if (part == ".." && !parts.empty() && parts.back() != "..")
      parts.pop_back();
    else if (!part.empty() && part != ".")
      parts.push_back(part);
    start = slash + 1;
  }
  std::string spelt = folder.starts_with('/') ? "/" : "";
  for (const std::string& part : parts) spelt += (spelt.empty() || spelt == "/" ? "" : "/") + part;
  return spelt.empty() ? "." : spelt;
}

// The page makes its blank diskettes itself and gives them as images; it
// never lists one to be made.
bool create_host_file(const std::string& path, uint64_t, std::string* error) {
  *error = path + ": cannot create: the page gives its diskettes as images";
  return false;
}

void remove_host_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace host
