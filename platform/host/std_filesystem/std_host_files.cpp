/*
 * Answers questions about host paths through std::filesystem, passing error codes so that a failed
 * lookup comes back as a result and not as an exception. A path's status follows links, while a
 * folder's entries are examined without following them, so only the entries can be reported as
 * links.
 */
#include "platform/host/std_filesystem/std_host_files.h"

#include <algorithm>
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

}  // namespace

HostFileStatus std_host_file_status(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error == std::errc::no_such_file_or_directory)
    return {HostFileKind::absent, 0, error.message()};
  if (error) return {HostFileKind::unreadable, 0, error.message()};
  HostFileStatus found{kind_of(status.type()), 0, ""};
  // Links are counted for regular files only; other kinds keep 0.
  if (found.kind == HostFileKind::file) found.links = fs::hard_link_count(path, error);
  return found;
}

std::vector<std::string> host_real_path(const std::string& path) {
  std::error_code error;
  fs::path at = fs::absolute(path, error);
  // Follows links at the end of the path by hand, so that a link whose target does not exist still
  // leads to the target's name. A relative target is joined to the link's folder, an absolute one
  // replaces it, and the limit of 40 ends a cycle.
  for (int links = 0; !error && links < 40 && fs::is_symlink(at, error); ++links)
    at = at.parent_path() / fs::read_symlink(at, error);
  const fs::path real = fs::weakly_canonical(at, error);
  if (error) return {};
  std::vector<std::string> way;
  fs::path so_far;
  for (const fs::path& part : real) {
    // Collects each prefix on the way down: "/home/x" gives "/", "/home" and "/home/x".
    so_far /= part;
    way.push_back(so_far.string());
  }
  return way;
}

std::vector<HostFolderEntry> host_folder_entries(const std::string& path) {
  std::vector<HostFolderEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from the loop's error, so an entry that cannot be examined is still listed and
    // the walk goes on.
    std::error_code examined;
    entries.push_back(
        {it->path().filename().string(), kind_of(it->symlink_status(examined).type())});
  }
  std::sort(entries.begin(), entries.end(),
            [](const HostFolderEntry& a, const HostFolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::string host_path_in(const std::string& folder, const std::string& name) {
  // Dots are resolved by spelling alone, without looking at the disk; an absolute name replaces
  // the folder.
  fs::path spelt = (fs::path(folder) / name).lexically_normal();
  // "cd/.." is "cd/" lexically; "/" stays.
  if (spelt.has_relative_path() && !spelt.has_filename()) spelt = spelt.parent_path();
  return spelt.string();
}

}  // namespace host
