#include "platform/host/machine/cd_notice.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace host {

namespace {

namespace fs = std::filesystem;

bool same_name(const std::string& host_name, const char* dos_name) {
  return canonical_name(host_name) == dos_name;
}

// Subfolders of `folder`, sorted; none when it cannot be read.
std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error)) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  return found;
}

// Whether `folder` holds WORKSHOP\VORKA, named in any case as DOS finds it.
bool holds_source(const fs::path& folder) {
  for (const fs::path& workshop : subfolders(folder)) {
    if (!same_name(workshop.filename().string(), "WORKSHOP")) continue;
    for (const fs::path& vorka : subfolders(workshop))
      if (same_name(vorka.filename().string(), "VORKA")) return true;
  }
  return false;
}

// The folder to give instead of `given`, spelt from it; "" when none.
std::string better_folder(const std::string& given) {
  const fs::path start(given);
  for (const fs::path& one : subfolders(start)) {
    if (holds_source(one)) return (start / one.filename()).lexically_normal().string();
  }
  for (const fs::path& one : subfolders(start))
    for (const fs::path& two : subfolders(one))
      if (holds_source(two))
        return (start / one.filename() / two.filename()).lexically_normal().string();
  std::error_code error;
  fs::path up = fs::canonical(start, error);
  if (error) return "";
  fs::path spelt = start;
  while (up.has_relative_path()) {
    up = up.parent_path();
    spelt /= "..";
    if (!holds_source(up)) continue;
    // Spelt relative to what was given where that names the same folder.
    std::string relative = spelt.lexically_normal().string();
    if (relative.size() > 1 && relative.back() == '/') relative.pop_back();  // "cd/"
    return fs::equivalent(relative, up, error) ? relative : up.string();
  }
  return "";
}

}  // namespace

std::string cd_notice(Volume& volume) {
  DirEntry entry;
  if (volume.stat({"WORKSHOP", "VORKA"}, &entry) == FsError::none && entry.is_directory) return "";
  return "holds no \\WORKSHOP\\VORKA";
}

std::string cd_folder_to_give(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error) ? better_folder(path) : "";
}

}  // namespace host
