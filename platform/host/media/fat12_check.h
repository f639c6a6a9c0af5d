#pragma once
// A FAT12 file system checked as `fsck.fat -n` checks one, before anything is
// written to it: on a diskette whose tables disagree with its directories, a
// new file would be given clusters that hold live data, or free another
// file's clusters when it replaces one.
#include <cstdint>
#include <string>

#include "platform/host/media/floppy_image.h"

namespace host {

struct Fat12Findings {
  // The medium's read error; corrupt when it holds no FAT12 file system.
  FsError error = FsError::none;
  // The first damage found, as a phrase ("\DOS\A.TXT shares clusters with
  // \B.TXT"); "" when there is none.
  std::string damage;
  // Clusters marked used that no file or directory reaches: what a write
  // interrupted between its table and its directory entry leaves. Harmless.
  uint32_t lost_clusters = 0;
  uint64_t lost_bytes = 0;
};

// Reads the boot sector and allocation tables in one read and every
// directory once, however the tree is damaged: both tables agree, every
// chain stays inside the diskette, runs through used clusters only, neither
// loops nor meets another, holds its file's size, and no directory is
// reached twice. Stops at the first damage.
Fat12Findings check_fat12(FloppyImage& image);

}  // namespace host
