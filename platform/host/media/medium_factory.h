#pragma once
// Every medium a drive of the machine takes, opened from the path its option
// names, whatever stands there: a CD (a folder or an ISO 9660 image), a hard
// disk's folder, or a diskette (an image file, a block device or a folder;
// made blank by ":new"; copied into memory for a dry run; a blank in memory
// beside the medium only read, for a verification).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/volume.h"

namespace host {

enum class MediumRole { cd, hard_disk, diskette };

// What a diskette drive does with its media.
enum class MediaUse {
  write,    // the program writes them
  dry_run,  // each is read into memory at start, and only that copy is written
  verify,   // blank diskettes in memory are written; the media are only read
};

struct MediumRequest {
  MediumRole role = MediumRole::diskette;
  std::string path;
  // For a diskette:
  bool write_protect = false;
  uint32_t new_kb = 0;  // ":new": made blank of this size where nothing is
  MediaUse use = MediaUse::write;
};

struct OpenedMedium {
  // A CD or a hard disk, and what of a CD folder DOS does not see
  // (open_cd_folder).
  std::unique_ptr<Volume> volume;
  std::vector<std::string> left_out;
  // A diskette: the sectors the drive reads and writes (the image file or
  // device, or a copy in memory) ...
  std::unique_ptr<FloppyImage> image;
  // ... or a folder, mounted as a diskette when it is used.
  bool folder = false;
  // A verification's: the medium itself, only read (a folder when `given_folder`).
  std::unique_ptr<FloppyImage> given;
  bool given_folder = false;
  bool made = false;     // ":new" made it an image file just now
  std::string identity;  // the same for every path of one medium (medium_identity)
};

// What tells two requests for one medium apart before either is opened: its
// medium identity, or for a diskette a dry run makes in memory, its path;
// "" when nothing stands at the path yet.
std::string medium_key(const MediumRequest& request);

// Opens the medium of `request`. False, with `*error` set to one line
// naming the path, when it cannot be used; a ":new" image made on the way is
// taken back then.
bool open_medium(const MediumRequest& request, OpenedMedium* medium, std::string* error);

}  // namespace host
