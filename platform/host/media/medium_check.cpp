/*
 * Tests a diskette's size first and then tries a FAT12 mount, turning the first failure into one
 * line of advice. A corrupt result is taken as an unformatted medium, while other mount errors are
 * reported as read problems. The blank test repeats both checks before it counts the tree.
 */
#include "platform/host/media/medium_check.h"

#include "platform/host/media/blank_diskette.h"
#include "platform/host/media/fat12_volume.h"
#include "platform/host/media/volume_contents.h"

namespace host {

std::string diskette_problem(FloppyImage& image) {
  const std::string& path = image.path();
  // Two 512-byte sectors make a KB: 2880 sectors give 1440.
  const uint32_t kb = image.geometry().total_sectors() / 2;
  if (!is_diskette_size(kb))
    return path + ": a " + std::to_string(kb) + " KB diskette has " +
           std::to_string(image.geometry().sectors_per_track) +
           " sectors a track and never passes the diskette test; the sizes that work are " +
           diskette_sizes_text();
  FsError error = FsError::none;
  if (mount_fat12(image, &error)) return "";
  if (error != FsError::corrupt) return path + ": cannot be read: " + describe(error);
  if (image.is_block_device())
    return path + ": not formatted: format it with \"mkfs.fat " + path + "\"";
  return path + ": not formatted: format it with \"mkfs.fat " + path + "\", or delete it and give " +
         path + ":new";
}

bool is_blank_diskette(FloppyImage& image) {
  // Usable, as diskette_problem finds: of a diskette size, and mounted.
  if (!is_diskette_size(image.geometry().total_sectors() / 2)) return false;
  FsError error = FsError::none;
  std::unique_ptr<Volume> volume = mount_fat12(image, &error);
  VolumeContents contents;
  // The order of the tests matters: a failed mount leaves no volume to walk, and the totals mean
  // something only after a walk without error.
  return volume && count_contents(*volume, &contents) == FsError::none &&
         contents.root_entries == 0;
}

}  // namespace host
