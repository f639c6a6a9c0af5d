/*
 * Turns a request into an opened medium. open_medium resets the result and chooses by role: CDs
 * and hard disks become a Volume, diskettes a FloppyImage or a folder flag. For a diskette,
 * open_diskette settles what stands at the path, makes the file if asked and takes its identity;
 * open_diskette_sectors then picks the medium itself or a diskette in memory by the request's use.
 * If a step fails after a file was made, that file is removed again.
 */
#include "platform/host/media/medium_factory.h"

#include "platform/host/media/blank_diskette.h"
#include "platform/host/media/fat12_volume.h"
#include "platform/host/media/host_directory_volume.h"
#include "platform/host/media/host_files.h"
#include "platform/host/media/iso_volume.h"
#include "platform/host/media/medium_check.h"
#include "platform/host/media/medium_identity.h"
#include "platform/host/media/memory_medium.h"
#include "platform/host/media/volume_copy.h"

namespace host {

namespace {

bool examined(const HostFileStatus& status) {
  return status.kind != HostFileKind::absent && status.kind != HostFileKind::unreadable;
}

bool open_cd(const std::string& path, OpenedMedium* medium, std::string* error) {
  const HostFileStatus status = host_file_status(path);
  if (status.kind == HostFileKind::absent) {
    *error = path + ": no such file or folder";
  } else if (status.kind == HostFileKind::unreadable) {
    *error = path + ": " + status.error;
  } else if (status.kind == HostFileKind::folder) {
    // Whatever of the CD DOS cannot see is named, so nothing is left out unsaid.
    medium->volume = open_cd_folder(path, &medium->left_out, error);
  } else if (looks_like_iso_image(path)) {
    medium->volume = open_iso_image(path, error);
  } else {
    *error = path + ": neither a folder nor an ISO 9660 image";
  }
  return medium->volume != nullptr;
}

bool open_hard_disk(const std::string& path, OpenedMedium* medium, std::string* error) {
  if (host_file_status(path).kind != HostFileKind::folder) {
    *error = path + ": not a folder";
    return false;
  }
  medium->volume = open_host_directory(path, true, error);
  return medium->volume != nullptr;
}

// The folder's tree on a 1.44 MB diskette in memory, writable unless
// `write_protect`; nullptr with `*error` when it cannot be read.
std::unique_ptr<MemoryMedium> folder_in_memory(const std::string& path, bool write_protect,
                                               std::string* error) {
  // Kept apart from *error because the folder's own message is wanted only when the folder failed
  // to open; the steps below run even then.
  std::string message;
  std::unique_ptr<Volume> from = open_host_directory(path, false, &message);
  // Writable whatever write_protect says, since the tree still has to be copied onto it; the
  // protection is applied to the final copy.
  auto copy = std::make_unique<MemoryMedium>(blank_diskette(1440, "", new_serial_number()), true);
  std::unique_ptr<FloppyImage> image = FloppyImage::over(path, std::move(copy), false, error);
  // Starts as a failure, so that without an image, when no mount is tried, the error branch below
  // is taken.
  FsError failed = FsError::not_ready;
  std::unique_ptr<Volume> to = image ? mount_fat12(*image, &failed) : nullptr;
  if (from && to) failed = copy_tree(*from, *to);
  if (to) failed = failed == FsError::none ? to->flush() : failed;
  // The volume works on *image, so it is flushed and released before the image's bytes are taken
  // out.
  to.reset();
  std::vector<uint8_t> bytes(size_t{1440} * 1024);
  if (failed == FsError::none) failed = image->read(0, bytes.size(), bytes.data());
  if (!from || failed != FsError::none) {
    *error =
        from ? path + ": cannot be read into memory (" + host::describe(failed) + ")" : message;
    return nullptr;
  }
  return std::make_unique<MemoryMedium>(std::move(bytes), !write_protect);
}

// The diskette's sectors and, for a verification, the medium only read, as
// `request.use` has them; `folder` and `made` as found and done.
bool open_diskette_sectors(const MediumRequest& request, bool folder, bool made,
                           OpenedMedium* medium, std::string* error) {
  const std::string& path = request.path;
  // A folder to be written is only flagged here; medium->image stays null.
  if (folder && request.use == MediaUse::write) {
    medium->folder = true;
    return true;
  }
  std::unique_ptr<BlockMedium> in_memory;
  if (request.use == MediaUse::write) {
    medium->image = FloppyImage::open(path, request.write_protect, error);
  } else if (request.use == MediaUse::verify) {
    // Only read, at the end; locked meanwhile, so that no other run writes it.
    if (folder) {
      medium->given_folder = true;
    } else {
      medium->given = FloppyImage::open(path, true, error);
      if (!medium->given) return false;
    }
    // The blank diskette in memory gets the size of the medium to verify: 2880 sectors give 1440
    // KB. A folder has no such size and gets 1440.
    const uint32_t kb = folder ? 1440 : medium->given->geometry().total_sectors() / 2;
    in_memory = std::make_unique<MemoryMedium>(blank_diskette(kb, "", new_serial_number()), true);
  } else if (made) {
    in_memory = std::make_unique<MemoryMedium>(
        blank_diskette(request.new_kb, "", new_serial_number()), !request.write_protect);
    // An empty diskette is how blank_diskette refuses a size. Only a dry run comes here: for a
    // write the file is already made and the first branch opens it, and a verification of an
    // absent file was refused earlier.
    if (in_memory->size_bytes() == 0) {
      *error = path + ": cannot make a diskette of " + std::to_string(request.new_kb) +
               " KB; the sizes are " + diskette_sizes_text();
      return false;
    }
  } else if (folder) {
    in_memory = folder_in_memory(path, request.write_protect, error);
    if (!in_memory) return false;
  } else {
    in_memory = read_into_memory(path, request.write_protect, error);
    if (!in_memory) return false;
  }
  if (in_memory)
    medium->image = FloppyImage::over(path, std::move(in_memory), request.write_protect, error);
  if (!medium->image) return false;
  if (request.use == MediaUse::verify) return true;
  // An existing file is accepted with new_kb only while it is blank, so the same option can be
  // given again until something is stored there. One made in this call needs no test.
  if (request.new_kb != 0 && !made && !is_blank_diskette(*medium->image)) {
    *error = path +
             ": exists and is not a blank diskette image; \":new\" never writes over a "
             "file (delete it, or give it without \":new\")";
    return false;
  }
  return true;
}

bool open_diskette(const MediumRequest& request, OpenedMedium* medium, std::string* error) {
  const std::string& path = request.path;
  HostFileStatus status = host_file_status(path);
  const bool made = request.new_kb != 0 && status.kind == HostFileKind::absent;
  if (made && request.use == MediaUse::verify) {
    *error = path + ": no such file to verify (\":new\" makes one)";
    return false;
  }
  // A dry run makes it in memory only.
  const bool made_in_memory = made && request.use == MediaUse::dry_run;
  if (made && !made_in_memory) {
    if (!create_blank_diskette(path, request.new_kb, error)) return false;
    medium->made = true;
    // The earlier status says absent, which the examined test below would refuse.
    status = host_file_status(path);
  }
  // Taken after the file is made, because a path with nothing at it has no medium identity. For
  // one made in memory, medium_key builds a key from the path.
  medium->identity = medium_key(request);
  if ((!examined(status) && !made_in_memory) || medium->identity.empty()) {
    *error = path + ": " + (examined(status) ? std::string("cannot be examined") : status.error);
    if (status.kind == HostFileKind::absent) *error += " (give FILE:new to create it)";
    return false;
  }
  const bool folder = !made_in_memory && status.kind == HostFileKind::folder;
  if (folder && request.new_kb != 0) {
    *error = path + ": a folder; \":new\" makes diskette image files";
    return false;
  }
  return open_diskette_sectors(request, folder, made, medium, error);
}

}  // namespace

std::string medium_key(const MediumRequest& request) {
  std::string identity = medium_identity(request.path);
  // In a dry run with new_kb set, an absent a.img gets the key "new a.img", so two such requests
  // for the same path still compare equal.
  if (identity.empty() && request.role == MediumRole::diskette && request.new_kb != 0 &&
      request.use == MediaUse::dry_run)
    return "new " + request.path;
  return identity;
}

bool open_medium(const MediumRequest& request, OpenedMedium* medium, std::string* error) {
  *medium = OpenedMedium{};
  switch (request.role) {
    case MediumRole::cd: return open_cd(request.path, medium, error);
    case MediumRole::hard_disk: return open_hard_disk(request.path, medium, error);
    case MediumRole::diskette: break;
  }
  if (open_diskette(request, medium, error)) return true;
  // Nothing made is left behind by a medium that cannot be used.
  if (medium->made) {
    *medium = OpenedMedium{};
    // The reset above lets go of the image first. made is set only after create_blank_diskette
    // succeeded, so a file that stood there before is not removed.
    remove_host_file(request.path);
  }
  return false;
}

}  // namespace host
