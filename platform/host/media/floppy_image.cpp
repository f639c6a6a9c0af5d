// Diskette media: image files and block devices of the home, read and
// written by whole sectors straight to the medium (nothing held back that a
// killed process would lose).
#include "platform/host/media/floppy_image.h"

#include <utility>

#include "platform/host/media/blank_diskette.h"

namespace host {

// Media pass through one chain: open() gets a medium and hands it to the installed wrap, if there
// is one, and over() keeps it only when its size maps to a geometry and it can be taken
// exclusively. Transfers are then checked against that geometry before they reach the medium.
// Writes raise a flag that sync() clears, so a sync with nothing new costs nothing. reopen() runs
// the chain again and moves the result into the same object; if it fails, the null medium_ is what
// refuses later transfers.
FloppyGeometry geometry_for_size(uint64_t bytes) {
  // The division below rounds down, so without this a file of 368,641 bytes would pass as 360 KB.
  if (bytes % 1024 != 0) return {};
  switch (bytes / 1024) {
    case 160: return {40, 1, 8};
    case 180: return {40, 1, 9};
    case 320: return {40, 2, 8};
    case 360: return {40, 2, 9};
    case 720: return {80, 2, 9};
    case 1200: return {80, 2, 15};
    case 1440: return {80, 2, 18};
    case 2880: return {80, 2, 36};
  }
  return {};
}

namespace {

DisketteMediumWrap& diskette_medium_wrap() {
  static DisketteMediumWrap wrap;
  return wrap;
}

}  // namespace

void wrap_diskette_media(DisketteMediumWrap wrap) { diskette_medium_wrap() = std::move(wrap); }

std::unique_ptr<FloppyImage> FloppyImage::open(const std::string& path, bool write_protect,
                                               std::string* error) {
  std::unique_ptr<BlockMedium> medium = open_diskette_medium(path, write_protect, error);
  if (!medium) return nullptr;
  // reopen() comes through here too, so it picks up the wrap installed at that time.
  if (diskette_medium_wrap()) medium = diskette_medium_wrap()(path, std::move(medium));
  return over(path, std::move(medium), write_protect, error);
}

std::unique_ptr<FloppyImage> FloppyImage::over(const std::string& path,
                                               std::unique_ptr<BlockMedium> medium,
                                               bool write_protect, std::string* error) {
  const uint64_t bytes = medium->size_bytes();
  const FloppyGeometry geometry = geometry_for_size(bytes);
  if (geometry.total_sectors() == 0) {
    *error = path + ": " + std::to_string(bytes) +
             " bytes is not a standard diskette size; the sizes accepted are " +
             diskette_sizes_text();
    return nullptr;
  }
  // Taken only after the size is accepted; on either refusal the medium is destroyed on return.
  if (!medium->take_exclusive(error)) return nullptr;
  return std::unique_ptr<FloppyImage>(
      new FloppyImage(path, std::move(medium), geometry, write_protect));
}

// Members are initialised in the order the class declares them: medium_ must stay ahead of
// write_protected_, which reads it after the parameter has been moved from.
FloppyImage::FloppyImage(std::string path, std::unique_ptr<BlockMedium> medium,
                         FloppyGeometry geometry, bool protected_by_option)
    : path_(std::move(path)),
      medium_(std::move(medium)),
      geometry_(geometry),
      write_protected_(!medium_->writable()),
      protected_by_option_(protected_by_option) {}

bool FloppyImage::try_writable() {
  if (!write_protected_ || protected_by_option_) return !write_protected_;
  if (!medium_ || !medium_->try_writable()) return false;
  write_protected_ = false;
  return true;
}

bool FloppyImage::changed_at_path() const { return !medium_ || medium_->changed_at(path_); }

bool FloppyImage::reopen(bool write_protect, std::string* error) {
  // Closed first, since the lock of the old medium would refuse the new one.
  // What was written is the file system's to flush before: a sync here
  // could only hide the error of one that failed.
  medium_.reset();
  // Also keeps sync() from reaching the null medium_ if the open below fails.
  written_since_sync_ = false;
  geometry_ = {};
  std::unique_ptr<FloppyImage> fresh = open(path_, write_protect, error);
  if (!fresh) return false;
  medium_ = std::move(fresh->medium_);
  geometry_ = fresh->geometry_;
  write_protected_ = fresh->write_protected_;
  protected_by_option_ = fresh->protected_by_option_;
  return true;
}

FsError FloppyImage::read(uint64_t offset, size_t bytes, uint8_t* out) {
  if (!medium_ || !contains(offset, bytes)) return FsError::sector_not_found;
  return medium_->read(offset, bytes, out);
}

FsError FloppyImage::read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) {
  if (!medium_ || !contains(offset, bytes)) return FsError::sector_not_found;
  return medium_->read_from_medium(offset, bytes, out);
}

FsError FloppyImage::write_sectors(uint32_t lba, uint32_t count, const uint8_t* data,
                                   size_t data_bytes) {
  const size_t total = size_t{count} * sector_bytes;
  // Must come before the subtraction below, which would wrap around.
  if (data_bytes > total) return FsError::write_fault;
  // A null piece stands for zeros: 2 sectors with 700 bytes of data give pieces of 700 and 324.
  const BlockMedium::Piece pieces[2] = {{data, data_bytes}, {nullptr, total - data_bytes}};
  return write_sectors(lba, count, pieces);
}

FsError FloppyImage::write_sectors(uint32_t lba, uint32_t count,
                                   std::span<const BlockMedium::Piece> pieces) {
  if (write_protected_) return FsError::write_protected;
  // Summed in 64 bits so that a large lba cannot wrap past the check. With 720 sectors, lba 719
  // takes a count of 1 but not 2.
  if (!medium_ || uint64_t{lba} + count > geometry_.total_sectors())
    return FsError::sector_not_found;
  size_t bytes = 0;
  for (const BlockMedium::Piece& piece : pieces) {
    if (piece.data == nullptr && piece.bytes > BlockMedium::max_zero_bytes)
      return FsError::write_fault;
    bytes += piece.bytes;
  }
  if (bytes != size_t{count} * sector_bytes) return FsError::write_fault;
  // Set before the write, so that one failing partway is still synced.
  written_since_sync_ = true;
  return medium_->write_pieces(uint64_t{lba} * sector_bytes, pieces);
}

FsError FloppyImage::sync() {
  if (write_protected_ || !written_since_sync_) return FsError::none;
  // On an error the flag stays set, and the next call tries again.
  if (FsError error = medium_->sync(); error != FsError::none) return error;
  written_since_sync_ = false;
  return FsError::none;
}

}  // namespace host
