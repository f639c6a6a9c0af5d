#pragma once
// A diskette as a run of 512-byte sectors: a FAT12 image file of a standard
// size, or a block device holding a real diskette, as the home's medium.
// Taken exclusively, so two machines never write one medium.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/media/block_medium.h"
#include "platform/host/media/volume.h"

namespace host {

struct FloppyGeometry {
  uint16_t cylinders = 0;
  uint16_t heads = 0;
  uint16_t sectors_per_track = 0;
  uint32_t total_sectors() const { return uint32_t{cylinders} * heads * sectors_per_track; }
};

constexpr uint32_t sector_bytes = 512;

// The standard geometry for an image of `bytes` bytes (160 KB to 2.88 MB), or
// a zero geometry when the size is not a standard diskette size.
FloppyGeometry geometry_for_size(uint64_t bytes);

class FloppyImage {
 public:
  // Opens `path` (a regular file or a block device). Writes are refused when
  // `write_protect` is set or the file cannot be opened for writing. Fails,
  // with `*error` set to one line, when the path does not exist, is of no
  // standard diskette size, or is locked by another process.
  static std::unique_ptr<FloppyImage> open(const std::string& path, bool write_protect,
                                           std::string* error);
  // The same over a medium already open (`write_protect` as for open).
  static std::unique_ptr<FloppyImage> over(const std::string& path,
                                           std::unique_ptr<BlockMedium> medium, bool write_protect,
                                           std::string* error);
  FloppyImage(const FloppyImage&) = delete;
  FloppyImage& operator=(const FloppyImage&) = delete;

  const std::string& path() const { return path_; }
  const FloppyGeometry& geometry() const { return geometry_; }
  bool write_protected() const { return write_protected_; }
  // A real diskette (or a loop device): what it holds may change while it is
  // closed, and the host caches its sectors.
  bool is_block_device() const { return medium_ && medium_->is_block_device(); }

  // Whole sectors by logical block address; sector_not_found past the end.
  FsError read_sectors(uint32_t lba, uint32_t count, uint8_t* out) {
    return read(uint64_t{lba} * sector_bytes, size_t{count} * sector_bytes, out);
  }
  FsError write_sectors(uint32_t lba, uint32_t count, const uint8_t* data) {
    return write_sectors(lba, count, data, size_t{count} * sector_bytes);
  }
  // The same in one call, of `data_bytes` from `data` and zeros after them.
  FsError write_sectors(uint32_t lba, uint32_t count, const uint8_t* data, size_t data_bytes);
  // The same of `pieces`, one after the other, making `count` sectors.
  FsError write_sectors(uint32_t lba, uint32_t count, std::span<const BlockMedium::Piece> pieces);
  // `bytes` from byte `offset`.
  FsError read(uint64_t offset, size_t bytes, uint8_t* out);
  // As read, but from the medium itself on a block device, past the host's
  // caches, so that a sector gone bad since it was written gives read_fault.
  // Sync first: unsynced data is not on the medium yet.
  FsError read_from_medium(uint64_t offset, size_t bytes, uint8_t* out);
  // The medium's sync, when anything was written since the last one.
  FsError sync();
  // A medium write-protected by its file's permissions may have been made
  // writable since: opens it for writing if it can now be. One protected by
  // the machine's option stays so. Returns whether it is writable.
  bool try_writable();
  // Whether the image file's path names another file now (renamed over, or
  // deleted) than the one open, or its size changed, or the medium is closed
  // after a failed reopen. Never for a block device.
  bool changed_at_path() const;
  // Closes the medium and opens it again, as a drive reads a diskette put in
  // afresh. On failure the medium stays closed: every transfer fails.
  bool reopen(bool write_protect, std::string* error);

 private:
  FloppyImage(std::string path, std::unique_ptr<BlockMedium> medium, FloppyGeometry geometry,
              bool protected_by_option);
  // Whether `bytes` from `offset` lie inside the medium.
  bool contains(uint64_t offset, uint64_t bytes) const {
    return offset + bytes <= uint64_t{geometry_.total_sectors()} * sector_bytes;
  }

  std::string path_;
  std::unique_ptr<BlockMedium> medium_;
  FloppyGeometry geometry_;
  bool write_protected_;
  bool protected_by_option_;
  bool written_since_sync_ = false;
};

}  // namespace host
