// Space is counted afresh from the folder's tree before each write: the tree
// of a diskette is small, and a count kept alongside would drift from the
// folder whenever a write fails halfway or another program changes it.
#include "platform/host/media/folder_diskette.h"

#include <algorithm>

#include "platform/host/media/volume_contents.h"

namespace host {

namespace {

constexpr uint64_t entries_per_sector = contents_sector_bytes / 32;

class FolderDiskette final : public Volume {
 public:
  explicit FolderDiskette(std::unique_ptr<Volume> folder) : folder_(std::move(folder)) {}

  bool writable() const override { return folder_->writable(); }
  FsError stat(const DosPath& path, DirEntry* entry) override { return folder_->stat(path, entry); }
  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override {
    return folder_->list(directory, entries);
  }
  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    return folder_->open_read(path, reader);
  }
  FsError flush() override { return folder_->flush(); }

  FsError make_directory(const DosPath& path, DosTimestamp when) override {
    if (!folder_->writable() || path.empty()) return folder_->make_directory(path, when);
    DirEntry existing;
    if (folder_->stat(path, &existing) == FsError::none) return FsError::exists;
    if (FsError error = check_room(path, 1); error != FsError::none) return error;
    return folder_->make_directory(path, when);
  }

  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override {
    if (!folder_->writable() || path.empty()) return folder_->create_file(path, size, when, writer);
    DirEntry existing;
    if (folder_->stat(path, &existing) == FsError::none) {
      // A replaced file keeps its old contents until the new one commits.
      if (FsError error = check_room({}, sectors_for(size)); error != FsError::none) return error;
    } else if (FsError error = check_room(path, sectors_for(size)); error != FsError::none) {
      return error;
    }
    return folder_->create_file(path, size, when, writer);
  }

  FsError free_bytes(uint64_t* bytes) override {
    VolumeContents contents;
    if (FsError error = count_contents(*folder_, &contents); error != FsError::none) return error;
    const uint64_t used = std::min(contents.sectors, folder_diskette_sectors);
    uint64_t host_free = 0;
    if (FsError error = folder_->free_bytes(&host_free); error != FsError::none) return error;
    *bytes = (folder_diskette_sectors - used) * contents_sector_bytes;
    if (folder_->writable()) *bytes = std::min(*bytes, host_free);
    return FsError::none;
  }

 private:
  // Whether `sectors` more fit; with a non-empty `new_entry`, also the entry
  // that path adds to its directory (a sector more for every 16 entries of a
  // subdirectory, one of the fixed root entries).
  FsError check_room(const DosPath& new_entry, uint64_t sectors) {
    VolumeContents contents;
    if (FsError error = count_contents(*folder_, &contents); error != FsError::none) return error;
    uint64_t needed = contents.sectors + sectors;
    if (new_entry.size() == 1) {
      if (contents.root_entries >= folder_diskette_root_entries) return FsError::directory_full;
    } else if (!new_entry.empty()) {
      std::vector<DirEntry> siblings;
      const DosPath parent(new_entry.begin(), new_entry.end() - 1);
      if (folder_->list(parent, &siblings) == FsError::none &&
          (siblings.size() + 2) % entries_per_sector == 0)
        ++needed;
    }
    return needed > folder_diskette_sectors ? FsError::disk_full : FsError::none;
  }

  std::unique_ptr<Volume> folder_;
};

}  // namespace

std::unique_ptr<Volume> folder_diskette(std::unique_ptr<Volume> folder) {
  return std::make_unique<FolderDiskette>(std::move(folder));
}

}  // namespace host
