#pragma once
// A diskette medium around the home's own, passing every call to it: the
// base of the media tests put in its place to record or fail what it does.
#include <memory>
#include <string>
#include <utility>

#include "platform/host/media/block_medium.h"

namespace test_support {

class WrappedMedium : public host::BlockMedium {
 public:
  explicit WrappedMedium(std::unique_ptr<host::BlockMedium> inner) : inner_(std::move(inner)) {}

  uint64_t size_bytes() const override { return inner_->size_bytes(); }
  host::FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override {
    return inner_->read(offset, bytes, out);
  }
  host::FsError read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) const override {
    return inner_->read_from_medium(offset, bytes, out);
  }
  host::FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                      size_t zero_bytes) override {
    return inner_->write(offset, data, data_bytes, zero_bytes);
  }
  host::FsError sync() override { return inner_->sync(); }
  bool writable() const override { return inner_->writable(); }
  bool try_writable() override { return inner_->try_writable(); }
  bool take_exclusive(std::string* error) override { return inner_->take_exclusive(error); }
  bool is_block_device() const override { return inner_->is_block_device(); }
  bool changed_at(const std::string& path) const override { return inner_->changed_at(path); }

 protected:
  host::BlockMedium& inner() const { return *inner_; }

 private:
  std::unique_ptr<host::BlockMedium> inner_;
};

}  // namespace test_support
