/*
 * Walks a volume's directory tree depth first, either to count or to list what it holds. Both
 * public walks clear their output and start a recursive helper at the empty path, which stands for
 * the root; the helper lists one directory and calls itself for each subdirectory with that
 * entry's name appended. An error is passed straight up, and what was gathered before it stays in
 * the output.
 */
#include "platform/host/media/volume_contents.h"

#include <vector>

namespace host {

namespace {

constexpr uint64_t entry_size = 32;
// A DOS path of at most 64 characters cannot go deeper; a damaged medium
// whose directories loop can.
constexpr size_t deepest_directory = 32;

FsError count_directory(Volume& volume, const DosPath& directory, VolumeContents* contents) {
  if (directory.size() > deepest_directory) return FsError::corrupt;
  std::vector<DirEntry> entries;
  if (FsError error = volume.list(directory, &entries); error != FsError::none) return error;
  // The root adds no sectors, only its entry count. A subdirectory with 14 entries takes 16 * 32 =
  // 512 bytes, one sector; a fifteenth makes it two.
  if (directory.empty())
    contents->root_entries = entries.size();
  else
    contents->sectors += sectors_for((entries.size() + 2) * entry_size);
  for (const DirEntry& entry : entries) {
    if (!entry.is_directory) {
      ++contents->files;
      contents->file_bytes += entry.size;
      contents->sectors += sectors_for(entry.size);
      continue;
    }
    ++contents->directories;
    DosPath below = directory;
    below.push_back(entry.name);
    if (FsError error = count_directory(volume, below, contents); error != FsError::none)
      return error;
  }
  return FsError::none;
}

FsError list_directory(Volume& volume, const DosPath& directory, std::vector<TreeEntry>* entries) {
  if (directory.size() > deepest_directory) return FsError::corrupt;
  std::vector<DirEntry> listed;
  if (FsError error = volume.list(directory, &listed); error != FsError::none) return error;
  for (const DirEntry& entry : listed) {
    DosPath path = directory;
    path.push_back(entry.name);
    // Added before the descent, so a directory precedes its contents; copy_tree relies on this to
    // make directories before their files.
    entries->push_back(TreeEntry{path, entry.is_directory, entry.size});
    if (!entry.is_directory) continue;
    if (FsError error = list_directory(volume, path, entries); error != FsError::none) return error;
  }
  return FsError::none;
}

}  // namespace

FsError count_contents(Volume& volume, VolumeContents* contents) {
  *contents = VolumeContents{};
  return count_directory(volume, {}, contents);
}

FsError list_tree(Volume& volume, std::vector<TreeEntry>* entries) {
  entries->clear();
  return list_directory(volume, {}, entries);
}

std::string tree_path_text(const TreeEntry& entry) {
  std::string text;
  for (const std::string& component : entry.path) text += "\\" + component;
  return entry.is_directory ? text + "\\" : text;
}

}  // namespace host
