#include "platform/host/terminal/fd_block_medium.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/terminal/loop_backing_file.h"
#include "platform/host/terminal/medium_watch.h"
#include "platform/host/terminal/standard_handles.h"

namespace host {

namespace {

constexpr char not_a_diskette_image[] =
    "not a diskette image (neither a regular file nor a block device)";

// Reads exactly the bytes asked for: a short read continues behind what has arrived, an
// interrupted one is repeated.
FsError read_whole(int fd, uint64_t offset, size_t bytes, uint8_t* out) {
  for (size_t done = 0; done < bytes;) {
    const ssize_t got = ::pread(fd, out + done, bytes - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return FsError::read_fault;  // 0: the medium shrank under us
    done += static_cast<size_t>(got);
  }
  return FsError::none;
}

// Zeros for the tail of a write.
const uint8_t zeros[BlockMedium::max_zero_bytes] = {};

// A device opens for writing even when the kernel holds it read-only (a
// write-protected diskette, a loop device attached read-only); only its
// writes fail. Such a device is a write-protected diskette.
bool device_read_only(int fd) {
  int read_only = 0;
  return ::ioctl(fd, BLKROGET, &read_only) == 0 && read_only != 0;
}

}  // namespace

FdBlockMedium::FdBlockMedium(std::string path, int fd, uint64_t bytes, bool read_only,
                             bool block_device)
    : path_(std::move(path)),
      fd_(fd),
      bytes_(bytes),
      read_only_(read_only),
      block_device_(block_device) {}

FdBlockMedium::~FdBlockMedium() {
  ::close(fd_);
  if (direct_fd_ >= 0) ::close(direct_fd_);
  if (backing_lock_ >= 0) ::close(backing_lock_);
}

FsError FdBlockMedium::read(uint64_t offset, size_t bytes, uint8_t* out) const {
  const PendingRequest pending(path_);
  return read_whole(fd_, offset, bytes, out);
}

FsError FdBlockMedium::read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) const {
  if (!block_device_) return read(offset, bytes, out);
  const PendingRequest pending(path_);
  // O_DIRECT moves whole, aligned blocks: the sectors around the bytes, into
  // a buffer aligned to a page, which satisfies any device's block size. The
  // device is opened anew for them once, as the same file.
  constexpr uint64_t sector = 512;
  const uint64_t first = offset / sector * sector;
  const size_t span = static_cast<size_t>((offset + bytes + sector - 1) / sector * sector - first);
  if (direct_fd_ < 0)
    direct_fd_ = above_standard_handles(
        ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
  const int direct = direct_fd_;
  if (direct < 0) return FsError::read_fault;
  // Kept for the next read, which is likely of the same size.
  if (direct_buffer_bytes_ < span) {
    void* aligned = nullptr;
    if (::posix_memalign(&aligned, 4096, span) != 0) return FsError::read_fault;
    direct_buffer_.reset(static_cast<uint8_t*>(aligned));
    direct_buffer_bytes_ = span;
  }
  const FsError error = read_whole(direct, first, span, direct_buffer_.get());
  if (error == FsError::none) std::memcpy(out, direct_buffer_.get() + (offset - first), bytes);
  return error;
}

FsError FdBlockMedium::write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                             size_t zero_bytes) {
  const Piece pieces[2] = {{data, data_bytes}, {nullptr, zero_bytes}};
  return write_pieces(offset, pieces);
}

FsError FdBlockMedium::write_pieces(uint64_t offset, std::span<const Piece> pieces) {
  std::vector<iovec> parts;
  size_t total = 0;
  for (const Piece& piece : pieces) {
    if (piece.data == nullptr && piece.bytes > sizeof zeros) return FsError::write_fault;
    if (piece.bytes == 0) continue;
    parts.push_back({const_cast<uint8_t*>(piece.data ? piece.data : zeros), piece.bytes});
    total += piece.bytes;
  }
  const PendingRequest pending(path_);
  iovec* part = parts.data();
  size_t parts_left = parts.size();
  for (size_t done = 0; done < total;) {
    const ssize_t put =
        ::pwritev(fd_, part, static_cast<int>(std::min<size_t>(parts_left, IOV_MAX)),
                  static_cast<off_t>(offset + done));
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

FsError FdBlockMedium::sync() {
  const PendingRequest pending(path_);
  // A device's fsync also flushes the drive's own cache; an image keeps its
  // size, so its data is enough.
  while ((block_device_ ? ::fsync(fd_) : ::fdatasync(fd_)) != 0) {
    if (errno != EINTR) return FsError::write_fault;
  }
  return FsError::none;
}

bool FdBlockMedium::take_exclusive(std::string* error) {
  // A loop device's file is locked too: a run given the file by its own
  // name is then refused, and the other way round.
  if (block_device_ && backing_lock_ < 0) backing_lock_ = open_loop_backing_file(fd_);
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 &&
      (backing_lock_ < 0 || ::flock(backing_lock_, LOCK_EX | LOCK_NB) == 0))
    return true;
  *error = errno == EWOULDBLOCK ? path_ + " is in use by another program"
                                : path_ + ": cannot lock: " + std::strerror(errno);
  return false;
}

bool FdBlockMedium::changed_at(const std::string& path) const {
  if (block_device_) return false;
  struct stat open_file {
  }, named{};
  if (::fstat(fd_, &open_file) != 0) return true;
  return static_cast<uint64_t>(open_file.st_size) != bytes_ || ::stat(path.c_str(), &named) != 0 ||
         named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino;
}

bool FdBlockMedium::try_writable() {
  if (!read_only_) return true;
  const int writable = above_standard_handles(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  if (writable < 0) return false;
  if (block_device_ && device_read_only(writable)) {
    ::close(writable);
    return false;
  }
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
  if (direct_fd_ >= 0) ::close(std::exchange(direct_fd_, -1));
  read_only_ = false;
  return true;
}

std::unique_ptr<BlockMedium> open_diskette_medium(const std::string& path, bool write_protect,
                                                  std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return nullptr;
  };
  // Checked before opening, so that a FIFO or a terminal never blocks the open.
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(before.st_mode) && !S_ISBLK(before.st_mode)) return fail(not_a_diskette_image);

  bool read_only = write_protect;
  int fd = -1;
  if (!read_only) {
    fd = above_standard_handles(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) read_only = true;
    if (fd >= 0 && S_ISBLK(before.st_mode) && device_read_only(fd)) {
      ::close(fd);
      fd = -1;
      read_only = true;
    }
  }
  if (fd < 0 && read_only) fd = above_standard_handles(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
    return close_and_fail(not_a_diskette_image);
  }
  return std::make_unique<FdBlockMedium>(path, fd, bytes, read_only, S_ISBLK(st.st_mode));
}

namespace {

void ignore_library_message(cdio_log_level_t, const char*) {}

}  // namespace

// libiso9660 opens the image: its own check of the volume descriptors.
bool home_accepts_iso_image(const std::string& path) {
  // Keeps the library's messages off the terminal, where they would disturb the screen; a rejected
  // image shows only in the result.
  cdio_log_set_handler(ignore_library_message);
  iso9660_t* image = iso9660_open_ext(path.c_str(), ISO_EXTENSION_NONE);
  if (image == nullptr) return false;
  iso9660_close(image);
  return true;
}

std::unique_ptr<BlockMedium> open_cd_medium(const std::string& path) {
  // Non-blocking, so that a FIFO named as a CD never blocks the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  return std::make_unique<FdBlockMedium>(path, fd, end > 0 ? static_cast<uint64_t>(end) : 0, true,
                                         false);
}

}  // namespace host
