#pragma once
// The directory sectors of a mounted diskette, held in memory once read or
// written, so that each is read from the medium at most once and a look-up
// is a search in memory. Writes go through at once, a run of contiguous
// sectors in one call: nothing is ever pending, so the medium sees every
// change in the order it was made and a killed process loses nothing it
// wrote. File data passes by it: it is read once, to verify it, if at all.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/media/floppy_image.h"

namespace host {

class SectorCache {
 public:
  explicit SectorCache(FloppyImage& image) : image_(image) {}
  ~SectorCache() { drop(); }
  SectorCache(const SectorCache&) = delete;
  SectorCache& operator=(const SectorCache&) = delete;

  FloppyImage& image() { return image_; }

  // `bytes` from byte `offset` of the medium. The sectors not held are read,
  // each run of them in one call.
  FsError read(uint64_t offset, size_t bytes, uint8_t* out);
  // The sectors from `lba` as held in memory, valid until the next drop.
  FsError sectors(uint32_t lba, uint32_t count, const uint8_t** held);
  // Writes `count` sectors from `lba`: `data_bytes` from `data`, zeros after.
  // With `keep` the cache holds them from then on; without, it forgets any
  // of them it held.
  FsError write(uint32_t lba, uint32_t count, const uint8_t* data, size_t data_bytes, bool keep);
  // Forgets every sector held; what is read next comes from the medium.
  void drop();

 private:
  // Makes the sectors from `lba` held, reading those that are not.
  FsError load(uint32_t lba, uint32_t count);
  uint8_t* at(uint32_t lba);

  FloppyImage& image_;
  // The whole medium by LBA, allocated on first use and never initialised:
  // the host gives a block this large memory only in the pages touched, so
  // an unread diskette costs nothing.
  std::unique_ptr<uint8_t[]> memory_;
  std::vector<bool> held_;
};

}  // namespace host
