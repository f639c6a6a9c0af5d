#pragma once
// An ISO 9660 image as bytes, with the means to find and damage its
// directory records, for tests of damaged CDs.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

class IsoBytes {
 public:
  static constexpr size_t block_bytes = 2048;
  static constexpr size_t descriptor = 16 * block_bytes;
  static constexpr size_t root_record = descriptor + 156;
  // Record fields.
  static constexpr size_t extent = 2, size = 10, flags = 25, unit_size = 26, name_length = 32;

  explicit IsoBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string& bytes() { return bytes_; }

  // Offset of the directory a record describes.
  size_t extent_of(size_t record) const { return get32(record + extent) * block_bytes; }
  // Offset of the record called `iso_name` in the directory at `directory`.
  size_t record(size_t directory, std::string_view iso_name) const {
    for (size_t offset = directory; bytes_[offset] != 0; offset += uint8_t(bytes_[offset])) {
      const size_t length = uint8_t(bytes_[offset + name_length]);
      if (std::string_view(bytes_).substr(offset + 33, length) == iso_name) return offset;
    }
    ADD_FAILURE() << "no record " << iso_name;
    return 0;
  }
  // The record at the end of `path` of ISO names ("SETUP", "BIG.BIN;1").
  size_t record(std::initializer_list<std::string_view> path) const {
    size_t directory = extent_of(root_record);
    size_t found = root_record;
    for (std::string_view name : path) {
      found = record(directory, name);
      directory = extent_of(found);
    }
    return found;
  }
  uint32_t get32(size_t offset) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes_[offset + i]);
    return value;
  }
  // Both-endian, as the records store it.
  void put32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes_[offset + i] = static_cast<char>(value >> (8 * i));
      bytes_[offset + 7 - i] = static_cast<char>(value >> (8 * i));
    }
  }
  // A name of the same length in place of the record's own.
  void put_name(size_t record, std::string_view name) {
    ASSERT_EQ(uint8_t(bytes_[record + name_length]), name.size());
    bytes_.replace(record + 33, name.size(), name);
  }

 private:
  std::string bytes_;
};

}  // namespace test_support
