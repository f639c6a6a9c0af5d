/*
 * Judges a diskette image before use: its size first, then its FAT12 file system, with each
 * refusal worded as one line that starts with the path. An empty string means usable. The blank
 * test mounts the file system and counts what stands in its root.
 */
#include "platform/host/media/medium_check.h"

#include "platform/host/media/blank_diskette.h"
#include "platform/host/media/fat12_volume.h"
#include "platform/host/media/volume_contents.h"

namespace host {

std::string repair_advice(const std::string& path) {
  return "run \"fsck.fat -a " + path + "\" to repair it, or use another diskette";
}

std::string diskette_problem(FloppyImage& image, Fat12Findings* findings) {
  *findings = Fat12Findings{};
  const std::string& path = image.path();
  const uint32_t kb = image.geometry().total_sectors() / 2;
  // A sector is half a kilobyte, so 2880 sectors make 1440 KB. A wrong size returns before the
  // file system is looked at, which leaves *findings as reset above.
  if (!is_diskette_size(kb))
    return path + ": a " + std::to_string(kb) + " KB diskette has " +
           std::to_string(image.geometry().sectors_per_track) +
           " sectors a track and never passes the diskette test; the sizes that work are " +
           diskette_sizes_text();
  *findings = check_fat12(image);
  const FsError error = findings->error;
  if (error == FsError::none)
    return findings->damage.empty()
               ? ""
               : path + ": damaged: " + findings->damage + "; " + repair_advice(path);
  // Only corrupt leads to the advice to format, which would destroy the files of a diskette that
  // merely failed to read.
  if (error != FsError::corrupt) return path + ": cannot be read: " + describe(error);
  if (image.is_block_device())
    return path + ": not formatted: format it with \"mkfs.fat " + path + "\"";
  return path + ": not formatted: format it with \"mkfs.fat " + path +
         "\", or delete it and give " + path + ":new";
}

bool is_blank_diskette(FloppyImage& image) {
  // Usable, as diskette_problem finds: of a diskette size, and mounted.
  if (!is_diskette_size(image.geometry().total_sectors() / 2)) return false;
  FsError error = FsError::none;
  std::unique_ptr<Volume> volume = mount_fat12(image, &error);
  VolumeContents contents;
  return volume && count_contents(*volume, &contents) == FsError::none &&
         contents.root_entries == 0;
}

}  // namespace host
