/*
 * Serves reads from one buffer laid out like the medium, with a flag per sector telling whether
 * its bytes are valid. Reads pass through load, which fetches the gaps, and then copy from the
 * buffer or point into it. Writes reach the image within the same call and set or clear the flags.
 * Buffer and flags are made together on first use and dropped together.
 */
#include "platform/host/media/sector_cache.h"

#include <cstring>
#include <new>

namespace host {

namespace {

size_t medium_bytes(const FloppyImage& image) {
  return size_t{image.geometry().total_sectors()} * sector_bytes;
}

}  // namespace

// Does no range check of its own: callers compare the sectors with the medium's size first. Null
// means the buffer could not be allocated.
uint8_t* SectorCache::at(uint32_t lba) {
  if (memory_ == nullptr) {
    // Left uninitialised: what is held is read or written first.
    memory_.reset(new (std::nothrow) uint8_t[medium_bytes(image_)]);
    if (memory_ == nullptr) return nullptr;
    held_.assign(image_.geometry().total_sectors(), false);
  }
  return memory_.get() + size_t{lba} * sector_bytes;
}

void SectorCache::drop() {
  memory_.reset();
  held_.clear();
}

FsError SectorCache::load(uint32_t lba, uint32_t count) {
  // Summed in 64 bits so that a large LBA cannot wrap past the test; the 32-bit sums below rely on
  // it.
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (at(lba) == nullptr) return FsError::read_fault;
  for (uint32_t first = lba; first < lba + count;) {
    if (held_[first]) {
      ++first;
      continue;
    }
    // Extends the run up to the next held sector: for 4 to 8 with 6 held, 4-5 and 7-8 are read in
    // two calls.
    uint32_t end = first + 1;
    while (end < lba + count && !held_[end]) ++end;
    if (FsError error = image_.read_sectors(first, end - first, at(first)); error != FsError::none)
      return error;
    for (uint32_t sector = first; sector < end; ++sector) held_[sector] = true;
    first = end;
  }
  return FsError::none;
}

FsError SectorCache::read(uint64_t offset, size_t bytes, uint8_t* out) {
  if (bytes == 0) return FsError::none;
  const uint64_t first = offset / sector_bytes;
  // Rounded up to whole sectors: 100 bytes from offset 500 end at 600, which gives 2, so sectors 0
  // and 1 are loaded.
  const uint64_t end = (offset + bytes + sector_bytes - 1) / sector_bytes;
  if (end > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (FsError error = load(static_cast<uint32_t>(first), static_cast<uint32_t>(end - first));
      error != FsError::none)
    return error;
  std::memcpy(out, memory_.get() + offset, bytes);
  return FsError::none;
}

FsError SectorCache::sectors(uint32_t lba, uint32_t count, const uint8_t** held) {
  if (FsError error = load(lba, count); error != FsError::none) return error;
  *held = at(lba);
  return FsError::none;
}

FsError SectorCache::write(uint32_t lba, uint32_t count, const uint8_t* data, size_t data_bytes,
                           bool keep) {
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (!keep) {
    // Forgotten before the write, so that even a failed one leaves no stale copy. The flags are
    // empty until the buffer exists.
    for (uint32_t sector = lba; sector < lba + count && !held_.empty(); ++sector)
      held_[sector] = false;
    return image_.write_sectors(lba, count, data, data_bytes);
  }
  // Refused before the buffer changes, or sectors marked held would differ from the medium.
  if (image_.write_protected()) return FsError::write_protected;
  uint8_t* memory = at(lba);
  if (memory == nullptr) return FsError::write_fault;
  // The source may lie in this same buffer, through a pointer from sectors(), so the ranges may
  // overlap.
  if (data_bytes > 0) std::memmove(memory, data, data_bytes);
  std::memset(memory + data_bytes, 0, size_t{count} * sector_bytes - data_bytes);
  const FsError error = image_.write_sectors(lba, count, memory);
  // After a failed write the medium's contents are unknown: read them again.
  for (uint32_t sector = lba; sector < lba + count; ++sector) held_[sector] = error == FsError::none;
  return error;
}

}  // namespace host
