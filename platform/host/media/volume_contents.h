#pragma once
// What a volume holds, counted by walking its directory tree.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/media/volume.h"

namespace host {

// The sectors of a diskette, by which a tree's size is counted.
constexpr uint64_t contents_sector_bytes = 512;

// The sectors `bytes` fill, the last perhaps in part.
inline uint64_t sectors_for(uint64_t bytes) {
  return (bytes + contents_sector_bytes - 1) / contents_sector_bytes;
}

struct VolumeContents {
  uint64_t files = 0;
  uint64_t directories = 0;  // below the root
  uint64_t file_bytes = 0;
  // The 512-byte sectors the tree takes on a diskette of one sector a
  // cluster: each file's, and each subdirectory's entries with "." and "..".
  uint64_t sectors = 0;
  uint64_t root_entries = 0;
};

// Walks the whole tree; the first error stops the walk.
FsError count_contents(Volume& volume, VolumeContents* contents);

// One file or directory below the root.
struct TreeEntry {
  DosPath path;
  bool is_directory = false;
  uint64_t size = 0;
};

// Every file and directory, each directory before what it holds, in
// directory order; the first error stops the walk.
FsError list_tree(Volume& volume, std::vector<TreeEntry>* entries);

// "\VELKORA\ETC\HOSTS", a directory with a backslash after it.
std::string tree_path_text(const TreeEntry& entry);

}  // namespace host
