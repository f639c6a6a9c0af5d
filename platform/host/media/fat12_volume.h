#pragma once
// The FAT12 file system of a diskette, read and written in place: changes
// reach the medium when the volume completes its commits, in an order that leaves at most
// lost clusters wherever the writing stops.
#include <memory>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/volume.h"

namespace host {

// Mounts the file system on `image`, which must outlive the volume, as the
// volume must outlive its writers. On failure returns nullptr with `*error`
// set: corrupt when the boot sector does not describe a FAT12 volume that
// fits the medium, or the medium's own read error. `from_medium`: a volume
// that reads everything past the host's cache and writes nothing (to verify,
// or to count what a diskette holds).
std::unique_ptr<Volume> mount_fat12(FloppyImage& image, FsError* error, bool from_medium = false);

}  // namespace host
