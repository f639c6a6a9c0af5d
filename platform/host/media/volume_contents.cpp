/*
 * Walks a volume depth first, adding files and subdirectories to one set of totals that is cleared
 * before the walk. After an error the totals keep what was counted up to then.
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
  // The empty path is the root, which adds entries but no sectors. A subdirectory of 15 entries
  // counts 17 with its two dot entries: 544 bytes, so 2 sectors.
  if (directory.empty())
    contents->root_entries = entries.size();
  else
    contents->sectors += sectors_for((entries.size() + 2) * entry_size);
  for (const DirEntry& entry : entries) {
    if (!entry.is_directory) {
      ++contents->files;
      contents->file_bytes += entry.size;
      // An empty file adds no sector, one of 513 bytes adds two.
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

}  // namespace

FsError count_contents(Volume& volume, VolumeContents* contents) {
  *contents = VolumeContents{};
  return count_directory(volume, {}, contents);
}

}  // namespace host
