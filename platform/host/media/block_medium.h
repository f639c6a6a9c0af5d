#pragma once
// A medium as its home gives it to the core: a run of bytes read and written
// at offsets (a diskette image or device, a CD image). The core keeps the
// sectors, bounds and geometry; the home keeps descriptors, locks and caches.
// Each home defines the open functions below for its own media.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/host/media/volume.h"

namespace host {

class BlockMedium {
 public:
  // The most zeros one write may end with: a FAT cluster (128 sectors).
  static constexpr size_t max_zero_bytes = 128 * 512;

  virtual ~BlockMedium() = default;
  virtual uint64_t size_bytes() const = 0;
  // `bytes` from byte `offset`, which the caller keeps inside the medium;
  // read_fault when they cannot all be read.
  virtual FsError read(uint64_t offset, size_t bytes, uint8_t* out) const = 0;
  // As read, but from the medium itself, past any cache of the host's, so
  // that a sector gone bad since it was written gives read_fault.
  virtual FsError read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) const {
    return read(offset, bytes, out);
  }
  // `data_bytes` from `data`, then `zero_bytes` (at most max_zero_bytes)
  // zeros, from byte `offset`, in one call; write_fault when they cannot.
  virtual FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                        size_t zero_bytes) = 0;
  // A piece of a write: `bytes` from `data`, or as many zeros (at most
  // max_zero_bytes) where `data` is null.
  struct Piece {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
  };
  // `pieces` one after the other from byte `offset`: in one call where the
  // home can gather them, else in a write for each piece of data and the
  // zeros after it; write_fault when they cannot all be written.
  virtual FsError write_pieces(uint64_t offset, std::span<const Piece> pieces) {
    static const uint8_t no_data = 0;
    for (size_t i = 0; i < pieces.size();) {
      const Piece data = pieces[i].data ? pieces[i++] : Piece{&no_data, 0};
      const size_t zero_bytes = i < pieces.size() && !pieces[i].data ? pieces[i++].bytes : 0;
      if (data.bytes + zero_bytes == 0) continue;
      if (FsError error = write(offset, data.data, data.bytes, zero_bytes); error != FsError::none)
        return error;
      offset += data.bytes + zero_bytes;
    }
    return FsError::none;
  }
  // Makes what was written durable; write_fault when it cannot be.
  virtual FsError sync() = 0;
  virtual bool writable() const = 0;
  // Opened read-only because its file was: opens it for writing if it can
  // now be. Returns whether it is writable.
  virtual bool try_writable() = 0;
  // Takes the medium for this machine alone; false, with `*error` set to one
  // line, when another program has it.
  virtual bool take_exclusive(std::string* error) = 0;
  // A real diskette (or a loop device): the host caches its sectors.
  virtual bool is_block_device() const { return false; }
  // Whether `path`, which this medium was opened from, names another file
  // now (renamed over, or deleted), or the file's size changed (truncated by
  // another program). Never for a block device.
  virtual bool changed_at(const std::string& /*path*/) const { return false; }
};

// A diskette image or device at `path`, for reading and, unless
// `write_protect` is set or it cannot be opened for writing, writing.
// nullptr, with `*error` set to one line naming `path`, when it does not
// exist, is not a diskette image or cannot be opened.
std::unique_ptr<BlockMedium> open_diskette_medium(const std::string& path, bool write_protect,
                                                  std::string* error);

// Puts a medium of the caller's around every diskette medium opened from now
// on (tests: one that records or fails what is written); an empty `wrap`
// stops. Given the path and the home's medium, returns the one to use.
using DisketteMediumWrap = std::function<std::unique_ptr<BlockMedium>(
    const std::string& path, std::unique_ptr<BlockMedium> medium)>;
void wrap_diskette_media(DisketteMediumWrap wrap);

// A CD image or device at `path`, read-only; nullptr when it cannot be opened.
std::unique_ptr<BlockMedium> open_cd_medium(const std::string& path);

// Whether the home's own check of ISO 9660 images, where it has one, takes
// the image at `path`; asked after the machine's own checks of it.
bool home_accepts_iso_image(const std::string& path);

}  // namespace host
