#pragma once
// The terminal home's media: image files and block devices read and written
// through a descriptor, diskettes locked with flock against other programs;
// CDs read-only.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/media/block_medium.h"

namespace host {

class FdBlockMedium : public BlockMedium {
 public:
  // Owns `fd`, open on `path` (for writing unless `read_only`), of `bytes`.
  FdBlockMedium(std::string path, int fd, uint64_t bytes, bool read_only, bool block_device);
  ~FdBlockMedium() override;
  FdBlockMedium(const FdBlockMedium&) = delete;
  FdBlockMedium& operator=(const FdBlockMedium&) = delete;

  uint64_t size_bytes() const override { return bytes_; }
  FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override;
  // On a block device: opened anew with O_DIRECT, past the host's caches.
  FsError read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) const override;
  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override;
  // One pwritev (a few for more pieces than it takes).
  FsError write_pieces(uint64_t offset, std::span<const Piece> pieces) override;
  FsError sync() override;
  bool writable() const override { return !read_only_; }
  bool try_writable() override;
  bool take_exclusive(std::string* error) override;
  bool is_block_device() const override { return block_device_; }
  bool changed_at(const std::string& path) const override;

 private:
  std::string path_;
  int fd_;
  uint64_t bytes_;
  bool read_only_;
  bool block_device_;
  mutable int direct_fd_ = -1;  // a block device opened with O_DIRECT, once read past the cache
  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  mutable std::unique_ptr<uint8_t, Free> direct_buffer_;  // aligned for O_DIRECT
  mutable size_t direct_buffer_bytes_ = 0;
  int backing_lock_ = -1;  // a loop device's file, locked with it
};

}  // namespace host
