#pragma once
// The FAT12 file system of a diskette, read and written in place: every
// change goes straight to the medium in an order that leaves at most lost
// clusters when the process dies midway.
#include <memory>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/volume.h"

namespace host {

// Mounts the file system on `image`, which must outlive the volume, as the
// volume must outlive its readers and writers. On failure returns nullptr with
// `*error` set: corrupt when the boot sector does not describe a FAT12 volume
// that fits the medium, or the medium's own read error.
std::unique_ptr<Volume> mount_fat12(FloppyImage& image, FsError* error);

}  // namespace host
