#pragma once
// One volume's tree written onto another: a folder diskette taken into
// memory as a FAT12 diskette, for --dry-run.
#include "platform/host/media/volume.h"

namespace host {

// Makes every directory and file of `from` on `to`, with its time; the first
// error stops the copy.
FsError copy_tree(Volume& from, Volume& to);

}  // namespace host
