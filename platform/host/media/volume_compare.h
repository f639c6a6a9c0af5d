#pragma once
// Whether a diskette holds what it should: its tree and every file's bytes
// against those of another volume, as --verify tells them.
#include <string>
#include <vector>

#include "platform/host/media/volume.h"

namespace host {

struct TreeDifferences {
  // Paths as tree_path_text gives them ("\\DOS\\BIN\\", "\\FILES01.DAT").
  std::vector<std::string> missing;    // in `expected` only
  std::vector<std::string> extra;      // in `actual` only
  std::vector<std::string> different;  // files in both, of other bytes
  bool none() const { return missing.empty() && extra.empty() && different.empty(); }
};

// Compares `actual` with `expected` (both give canonical 8.3 names); the
// first error that stops a walk or a read is returned.
FsError compare_trees(Volume& expected, Volume& actual, TreeDifferences* differences);

}  // namespace host
