/*
 * Serves reads and writes from a byte vector as if it were a medium, and fills such a vector from
 * a real medium in one read. Nothing flows back: when read_into_memory returns, the medium it
 * opened is released and the copy stands alone.
 */
#include "platform/host/media/memory_medium.h"

#include <algorithm>
#include <cstring>

namespace host {

FsError MemoryMedium::read(uint64_t offset, size_t bytes, uint8_t* out) const {
  // Subtracting from the size avoids the overflow offset + bytes could have. Reading 0 bytes right
  // at the end succeeds.
  if (offset > bytes_.size() || bytes > bytes_.size() - offset) return FsError::read_fault;
  std::memcpy(out, bytes_.data() + offset, bytes);
  return FsError::none;
}

FsError MemoryMedium::write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                            size_t zero_bytes) {
  const size_t total = data_bytes + zero_bytes;
  // Everything is checked before the first byte changes, so a refused write leaves the content as
  // it was. With data_bytes 700 and zero_bytes 324, 1024 bytes from offset are replaced.
  if (!writable_ || zero_bytes > max_zero_bytes || offset > bytes_.size() ||
      total > bytes_.size() - offset)
    return FsError::write_fault;
  std::copy(data, data + data_bytes, bytes_.begin() + static_cast<ptrdiff_t>(offset));
  std::fill_n(bytes_.begin() + static_cast<ptrdiff_t>(offset + data_bytes), zero_bytes, uint8_t{0});
  return FsError::none;
}

std::unique_ptr<MemoryMedium> read_into_memory(const std::string& path, bool write_protect,
                                               std::string* error) {
  const std::unique_ptr<BlockMedium> medium = open_diskette_medium(path, write_protect, error);
  if (!medium) return nullptr;
  std::vector<uint8_t> bytes(medium->size_bytes());
  if (medium->read(0, bytes.size(), bytes.data()) != FsError::none) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  return std::make_unique<MemoryMedium>(std::move(bytes), medium->writable(),
                                        medium->is_block_device());
}

}  // namespace host
