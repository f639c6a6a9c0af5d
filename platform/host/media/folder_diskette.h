#pragma once
// A folder standing in for a diskette holds no more than a 1.44 MB diskette:
// writes past that fail as on a full diskette.
#include <memory>

#include "platform/host/media/volume.h"

namespace host {

// What a 1.44 MB diskette holds: 2,847 data sectors of one sector a cluster
// and 224 root directory entries.
constexpr uint64_t folder_diskette_sectors = 2847;
constexpr uint64_t folder_diskette_root_entries = 224;

// Wraps the volume of a folder so that it fills up as a 1.44 MB diskette.
std::unique_ptr<Volume> folder_diskette(std::unique_ptr<Volume> folder);

}  // namespace host
