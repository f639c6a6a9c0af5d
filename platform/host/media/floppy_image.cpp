// Diskette media on the host: image files and block devices, read and written
// by whole sectors straight to the file (nothing held back that a killed
// process would lose).
#include "platform/host/media/floppy_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host/machine/standard_handles.h"
#include "platform/host/media/blank_diskette.h"

namespace host {

FloppyGeometry geometry_for_size(uint64_t bytes) {
  if (bytes % 1024 != 0) return {};
  switch (bytes / 1024) {
    case 160: return {40, 1, 8};
    case 180: return {40, 1, 9};
    case 320: return {40, 2, 8};
    case 360: return {40, 2, 9};
    case 720: return {80, 2, 9};
    case 1200: return {80, 2, 15};
    case 1440: return {80, 2, 18};
    case 2880: return {80, 2, 36};
  }
  return {};
}

std::unique_ptr<FloppyImage> FloppyImage::open(const std::string& path, bool write_protect,
                                               std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return nullptr;
  };
  // Checked before opening, so that a FIFO or a terminal never blocks the open.
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(before.st_mode) && !S_ISBLK(before.st_mode))
    return fail("not a diskette image (neither a regular file nor a block device)");

  bool write_protected = write_protect;
  int fd = -1;
  if (!write_protected) {
    fd = above_standard_handles(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) write_protected = true;
  }
  if (fd < 0 && write_protected) fd = above_standard_handles(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd < 0) return fail(std::strerror(errno));
  auto close_and_fail = [&](const std::string& why) {
    ::close(fd);
    return fail(why);
  };

  struct stat st;
  if (::fstat(fd, &st) != 0) return close_and_fail(std::strerror(errno));
  uint64_t bytes = 0;
  if (S_ISREG(st.st_mode)) {
    bytes = static_cast<uint64_t>(st.st_size);
  } else if (S_ISBLK(st.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return close_and_fail(std::strerror(errno));
  } else {
    return close_and_fail("not a diskette image (neither a regular file nor a block device)");
  }
  const FloppyGeometry geometry = geometry_for_size(bytes);
  if (geometry.total_sectors() == 0)
    return close_and_fail(std::to_string(bytes) +
                          " bytes is not a standard diskette size; the sizes accepted are " +
                          diskette_sizes_text());

  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      ::close(fd);
      *error = path + " is in use by another program";
      return nullptr;
    }
    return close_and_fail(std::string("cannot lock: ") + std::strerror(errno));
  }
  return std::unique_ptr<FloppyImage>(new FloppyImage(path, fd, geometry, write_protected,
                                                      write_protect, S_ISBLK(st.st_mode)));
}

FloppyImage::FloppyImage(std::string path, int fd, FloppyGeometry geometry, bool write_protected,
                         bool protected_by_option, bool block_device)
    : path_(std::move(path)),
      fd_(fd),
      geometry_(geometry),
      write_protected_(write_protected),
      protected_by_option_(protected_by_option),
      block_device_(block_device) {}

bool FloppyImage::try_writable() {
  if (!write_protected_ || protected_by_option_) return !write_protected_;
  const int writable = above_standard_handles(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  if (writable < 0) return false;
  // The lock moves to the new descriptor; should another program take it in
  // between, the medium stays as it was.
  ::flock(fd_, LOCK_UN);
  if (::flock(writable, LOCK_EX | LOCK_NB) != 0) {
    ::close(writable);
    ::flock(fd_, LOCK_EX | LOCK_NB);
    return false;
  }
  ::close(fd_);
  fd_ = writable;
  write_protected_ = false;
  return true;
}

bool FloppyImage::replaced_at_path() const {
  if (block_device_) return false;
  struct stat open_file, named;
  if (fd_ < 0 || ::fstat(fd_, &open_file) != 0) return true;
  return ::stat(path_.c_str(), &named) != 0 || named.st_dev != open_file.st_dev ||
         named.st_ino != open_file.st_ino;
}

bool FloppyImage::reopen(bool write_protect, std::string* error) {
  // What was written is on the diskette before it can be taken out; closed
  // then, since the lock of the old descriptor would refuse the new one.
  if (fd_ >= 0) {
    sync();
    ::close(fd_);
  }
  fd_ = -1;
  written_since_sync_ = false;
  geometry_ = {};
  std::unique_ptr<FloppyImage> fresh = open(path_, write_protect, error);
  if (!fresh) return false;
  std::swap(fd_, fresh->fd_);
  geometry_ = fresh->geometry_;
  write_protected_ = fresh->write_protected_;
  protected_by_option_ = fresh->protected_by_option_;
  block_device_ = fresh->block_device_;
  return true;
}

FloppyImage::~FloppyImage() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

FsError read_whole(int fd, uint64_t offset, size_t bytes, uint8_t* out) {
  for (size_t done = 0; done < bytes;) {
    const ssize_t got = ::pread(fd, out + done, bytes - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return FsError::read_fault;  // 0: the medium shrank under us
    done += static_cast<size_t>(got);
  }
  return FsError::none;
}

// Zeros for the tail of a write: at most a cluster, and FAT clusters are at
// most 128 sectors.
const uint8_t zeros[128 * sector_bytes] = {};

}  // namespace

FsError FloppyImage::read(uint64_t offset, size_t bytes, uint8_t* out) {
  if (offset + bytes > uint64_t{geometry_.total_sectors()} * sector_bytes)
    return FsError::sector_not_found;
  return read_whole(fd_, offset, bytes, out);
}

FsError FloppyImage::read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) {
  if (!block_device_) return read(offset, bytes, out);
  if (offset + bytes > uint64_t{geometry_.total_sectors()} * sector_bytes)
    return FsError::sector_not_found;
  // O_DIRECT moves whole, aligned blocks: the sectors around the bytes, into
  // a buffer aligned to a page, which satisfies any device's block size. The
  // device is opened anew for it, as the same file.
  const uint64_t first = offset / sector_bytes * sector_bytes;
  const size_t span = static_cast<size_t>(
      (offset + bytes + sector_bytes - 1) / sector_bytes * sector_bytes - first);
  const int direct =
      ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  if (direct < 0) return FsError::read_fault;
  void* aligned = nullptr;
  FsError error = FsError::read_fault;
  if (::posix_memalign(&aligned, 4096, span) == 0) {
    error = read_whole(direct, first, span, static_cast<uint8_t*>(aligned));
    if (error == FsError::none) std::memcpy(out, static_cast<uint8_t*>(aligned) + (offset - first), bytes);
    std::free(aligned);
  }
  ::close(direct);
  return error;
}

FsError FloppyImage::write_sectors(uint32_t lba, uint32_t count, const uint8_t* data,
                                   size_t data_bytes) {
  if (write_protected_) return FsError::write_protected;
  if (uint64_t{lba} + count > geometry_.total_sectors()) return FsError::sector_not_found;
  const size_t total = size_t{count} * sector_bytes;
  if (data_bytes > total || total - data_bytes > sizeof zeros) return FsError::write_fault;
  written_since_sync_ = true;
  iovec parts[2] = {{const_cast<uint8_t*>(data), data_bytes},
                    {const_cast<uint8_t*>(zeros), total - data_bytes}};
  iovec* part = parts;
  int parts_left = 2;
  for (size_t done = 0; done < total;) {
    const ssize_t put = ::pwritev(fd_, part, parts_left,
                                  static_cast<off_t>(uint64_t{lba} * sector_bytes + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return FsError::write_fault;
    done += static_cast<size_t>(put);
    // After a short write, go on from where it stopped.
    for (size_t skipped = static_cast<size_t>(put); parts_left > 0;) {
      const size_t in_part = std::min(skipped, part->iov_len);
      part->iov_base = static_cast<uint8_t*>(part->iov_base) + in_part;
      part->iov_len -= in_part;
      skipped -= in_part;
      if (part->iov_len > 0) break;
      ++part;
      --parts_left;
    }
  }
  return FsError::none;
}

FsError FloppyImage::sync() {
  if (write_protected_ || !written_since_sync_) return FsError::none;
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return FsError::write_fault;
  }
  written_since_sync_ = false;
  return FsError::none;
}

}  // namespace host
