#include "platform/host/machine/cd_notice.h"

#include <vector>

#include "platform/host/media/host_files.h"
#include "platform/host/media/medium_identity.h"

namespace host {

namespace {

bool same_name(const std::string& host_name, const char* dos_name) {
  return canonical_name(host_name) == dos_name;
}

// Subfolders of `folder` (not symbolic links), in order; none when it cannot be read.
std::vector<std::string> subfolders(const std::string& folder) {
  std::vector<std::string> found;
  for (const HostFolderEntry& entry : host_folder_entries(folder))
    if (entry.kind == HostFileKind::folder) found.push_back(host_path_in(folder, entry.name));
  return found;
}

// Whether `folder` holds WORKSHOP\VORKA, named in any case as DOS finds it.
bool holds_source(const std::string& folder) {
  for (const HostFolderEntry& workshop : host_folder_entries(folder)) {
    if (workshop.kind != HostFileKind::folder || !same_name(workshop.name, "WORKSHOP")) continue;
    for (const HostFolderEntry& vorka : host_folder_entries(host_path_in(folder, workshop.name)))
      if (vorka.kind == HostFileKind::folder && same_name(vorka.name, "VORKA")) return true;
  }
  return false;
}

// The folder to give instead of `given`, spelt from it; "" when none.
std::string better_folder(const std::string& given) {
  for (const std::string& one : subfolders(given))
    if (holds_source(one)) return one;
  for (const std::string& one : subfolders(given))
    for (const std::string& two : subfolders(one))
      if (holds_source(two)) return two;
  const std::vector<std::string> way = host_real_path(given);
  std::string spelt = given;
  for (size_t at = way.size(); at-- > 1;) {
    const std::string& up = way[at - 1];
    spelt = host_path_in(spelt, "..");
    if (!holds_source(up)) continue;
    // Spelt relative to what was given where that names the same folder.
    const std::string identity = medium_identity(up);
    return !identity.empty() && medium_identity(spelt) == identity ? spelt : up;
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
  return host_file_status(path).kind == HostFileKind::folder ? better_folder(path) : "";
}

}  // namespace host
