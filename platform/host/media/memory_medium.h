#pragma once
// A diskette held in memory: what --dry-run writes on instead of the medium,
// and the blank diskettes --verify builds its set onto. Nothing of it ever
// reaches a file or a device.
#include <memory>
#include <string>
#include <vector>

#include "platform/host/media/block_medium.h"

namespace host {

class MemoryMedium : public BlockMedium {
 public:
  // `block_device`: a copy of a real diskette, which the changer treats as
  // the drive it came from.
  MemoryMedium(std::vector<uint8_t> bytes, bool writable, bool block_device = false)
      : bytes_(std::move(bytes)), writable_(writable), block_device_(block_device) {}

  uint64_t size_bytes() const override { return bytes_.size(); }
  FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override;
  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override;
  FsError sync() override { return FsError::none; }
  bool writable() const override { return writable_; }
  bool try_writable() override { return writable_; }
  bool take_exclusive(std::string*) override { return true; }
  bool is_block_device() const override { return block_device_; }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_;
  bool block_device_;
};

// The whole medium at `path` (an image file or a device) copied into memory,
// writable as the medium itself would be opened with `write_protect`. The
// medium is only read, never locked or written. nullptr, with `*error` set
// to one line, when it cannot be opened or read.
std::unique_ptr<MemoryMedium> read_into_memory(const std::string& path, bool write_protect,
                                               std::string* error);

}  // namespace host
