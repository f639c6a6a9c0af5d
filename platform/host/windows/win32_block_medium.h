#pragma once
// The Windows home's media: image files, and devices (a real diskette as
// \\.\A:, a USB drive by its volume, a CD drive), read and written through a
// handle; diskettes taken for this machine alone. CDs read-only.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/media/block_medium.h"

namespace host {

class Win32BlockMedium : public BlockMedium {
 public:
  struct Access {
    bool read_only = false;
    // A device opened for writing, read-only while its diskette is
    // write-protected.
    bool handle_writes = false;
    // Reads and writes of whole sectors of this size from aligned memory
    // only, as a device opened without the host's cache takes them; 0 for
    // any bytes.
    uint32_t sector_bytes = 0;
    // A device's volume, taken with the volume's own lock; else the file's.
    bool volume = false;
  };

  // Owns `handle`, open on `path` as `access` says, of `bytes`.
  Win32BlockMedium(std::string path, HANDLE handle, uint64_t bytes, const Access& access);
  ~Win32BlockMedium() override;
  Win32BlockMedium(const Win32BlockMedium&) = delete;
  Win32BlockMedium& operator=(const Win32BlockMedium&) = delete;

  uint64_t size_bytes() const override { return bytes_; }
  FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override;
  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override;
  FsError sync() override;
  bool writable() const override { return !access_.read_only; }
  bool try_writable() override;
  bool take_exclusive(std::string* error) override;
  bool is_block_device() const override { return access_.volume; }
  bool changed_at(const std::string& path) const override;

 private:
  // Whole sectors through an aligned buffer: the bytes of a read, or of a
  // write (read first where it covers part of a sector).
  FsError read_sectors(uint64_t offset, size_t bytes, uint8_t* out) const;
  FsError write_sectors(uint64_t offset, const uint8_t* data, size_t data_bytes, size_t zero_bytes);
  bool lock(std::string* error);

  std::string path_;
  HANDLE handle_;
  uint64_t bytes_;
  Access access_;
  bool locked_ = false;
};

// `path` opened as a device is (whole sectors of `sector_bytes`, without the
// host's cache) though it is an image file: the device's way of reading and
// writing, where no device can be had. nullptr, with `*error`, on failure.
std::unique_ptr<Win32BlockMedium> open_image_as_device(const std::string& path,
                                                       uint32_t sector_bytes, std::string* error);

}  // namespace host
