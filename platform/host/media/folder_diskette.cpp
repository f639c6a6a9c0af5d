// Space is counted from the folder's tree once, when first asked, and then
// kept up with every write that succeeds, so that a copy of many files costs
// the same for each. The count is dropped with the folder's listings (when
// the machine regains control, another program may have changed the folder)
// and counted afresh on the next write: a count kept longer would drift from
// the folder whenever a write fails halfway or another program changes it.
#include "platform/host/media/folder_diskette.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/host/media/volume_contents.h"

namespace host {

namespace {

constexpr uint64_t entries_per_sector = contents_sector_bytes / 32;

// The folder's writer, with what its commit adds to the count.
class CountedWriter final : public FileWriter {
 public:
  CountedWriter(std::unique_ptr<FileWriter> writer, std::function<void()> committed)
      : writer_(std::move(writer)), committed_(std::move(committed)) {}

  FsError write(std::span<const uint8_t> data) override { return writer_->write(data); }
  FsError commit() override {
    const FsError error = writer_->commit();
    if (error == FsError::none && committed_) std::exchange(committed_, nullptr)();
    return error;
  }

 private:
  std::unique_ptr<FileWriter> writer_;
  std::function<void()> committed_;
};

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
  FsError complete_commits() override { return folder_->complete_commits(); }
  void drop_cache() override {
    contents_.reset();
    entries_.clear();
    folder_->drop_cache();
  }

  FsError make_directory(const DosPath& path, DosTimestamp when) override {
    if (!folder_->writable() || path.empty()) return folder_->make_directory(path, when);
    DirEntry existing;
    if (folder_->stat(path, &existing) == FsError::none) return FsError::exists;
    uint64_t sectors = 1;
    if (FsError error = room_for(path, &sectors); error != FsError::none) return error;
    if (FsError error = folder_->make_directory(path, when); error != FsError::none) return error;
    add_entry(path, sectors);
    entries_[path] = 0;
    return FsError::none;
  }

  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override {
    if (!folder_->writable() || path.empty()) return folder_->create_file(path, size, when, writer);
    DirEntry existing;
    const bool replaces = folder_->stat(path, &existing) == FsError::none;
    uint64_t sectors = sectors_for(size);
    // A replaced file keeps its old contents until the new one commits.
    if (FsError error = room_for(replaces ? DosPath{} : path, &sectors); error != FsError::none)
      return error;
    std::unique_ptr<FileWriter> made;
    if (FsError error = folder_->create_file(path, size, when, &made); error != FsError::none)
      return error;
    const uint64_t old_sectors = replaces ? sectors_for(existing.size) : 0;
    *writer = std::make_unique<CountedWriter>(
        std::move(made), [this, path, replaces, sectors, old_sectors] {
          if (!contents_) return;
          if (replaces)
            contents_->sectors = contents_->sectors + sectors - old_sectors;
          else
            add_entry(path, sectors);
        });
    return FsError::none;
  }

  // What it freed is counted afresh with the next write.
  FsError remove_file(const DosPath& path) override {
    const FsError error = folder_->remove_file(path);
    contents_.reset();
    entries_.clear();
    return error;
  }

  FsError free_bytes(uint64_t* bytes) override {
    if (FsError error = count(); error != FsError::none) return error;
    const uint64_t used = std::min(contents_->sectors, folder_diskette_sectors);
    uint64_t host_free = 0;
    if (FsError error = folder_->free_bytes(&host_free); error != FsError::none) return error;
    *bytes = (folder_diskette_sectors - used) * contents_sector_bytes;
    if (folder_->writable()) *bytes = std::min(*bytes, host_free);
    return FsError::none;
  }

 private:
  FsError count() {
    if (contents_) return FsError::none;
    VolumeContents counted;
    if (FsError error = count_contents(*folder_, &counted); error != FsError::none) return error;
    contents_ = counted;
    return FsError::none;
  }

  // The entries of `directory`, counted once.
  uint64_t entries_in(const DosPath& directory) {
    if (auto known = entries_.find(directory); known != entries_.end()) return known->second;
    std::vector<DirEntry> listed;
    const uint64_t entries = folder_->list(directory, &listed) == FsError::none ? listed.size() : 0;
    return entries_[directory] = entries;
  }

  // Whether `*sectors` more fit; with a non-empty `new_entry`, also the entry
  // that path adds to its directory (a sector more for every 16 entries of a
  // subdirectory, one of the fixed root entries), which `*sectors` then
  // includes.
  FsError room_for(const DosPath& new_entry, uint64_t* sectors) {
    if (FsError error = count(); error != FsError::none) return error;
    if (new_entry.size() == 1) {
      if (contents_->root_entries >= folder_diskette_root_entries) return FsError::directory_full;
    } else if (!new_entry.empty() && (entries_in(DosPath(new_entry.begin(), new_entry.end() - 1)) +
                                      2) % entries_per_sector ==
                                         0) {
      ++*sectors;
    }
    return contents_->sectors + *sectors > folder_diskette_sectors ? FsError::disk_full
                                                                   : FsError::none;
  }

  // A new entry at `path` that takes `sectors`, its directory's growth included.
  void add_entry(const DosPath& path, uint64_t sectors) {
    contents_->sectors += sectors;
    if (path.size() == 1) ++contents_->root_entries;
    if (auto parent = entries_.find(DosPath(path.begin(), path.end() - 1));
        parent != entries_.end())
      ++parent->second;
  }

  std::unique_ptr<Volume> folder_;
  std::optional<VolumeContents> contents_;
  std::map<DosPath, uint64_t> entries_;
};

}  // namespace

std::unique_ptr<Volume> folder_diskette(std::unique_ptr<Volume> folder) {
  return std::make_unique<FolderDiskette>(std::move(folder));
}

}  // namespace host
