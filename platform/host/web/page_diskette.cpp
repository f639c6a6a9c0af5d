// The page's diskettes: image files in the machine's in-memory file system,
// where the page put them and takes them back for download. Nothing else
// can reach them, so no lock is needed, and writes are there at once. A file
// there is one medium by its node.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/media/block_medium.h"
#include "platform/host/media/medium_identity.h"

namespace host {

namespace {

// All of `bytes` at `offset`, or false.
bool write_whole(int fd, const uint8_t* data, size_t bytes, uint64_t offset) {
  for (size_t done = 0; done < bytes;) {
    const ssize_t put = ::pwrite(fd, data + done, bytes - done, static_cast<off_t>(offset + done));
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

const uint8_t zeros[BlockMedium::max_zero_bytes] = {};

class PageDiskette : public BlockMedium {
 public:
  PageDiskette(int fd, uint64_t bytes, bool read_only)
      : fd_(fd), bytes_(bytes), read_only_(read_only) {}
  ~PageDiskette() override { ::close(fd_); }
  PageDiskette(const PageDiskette&) = delete;
  PageDiskette& operator=(const PageDiskette&) = delete;

  uint64_t size_bytes() const override { return bytes_; }
  FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override {
    for (size_t done = 0; done < bytes;) {
      const ssize_t got = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
      if (got <= 0) return FsError::read_fault;
      done += static_cast<size_t>(got);
    }
    return FsError::none;
  }
  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override {
    if (zero_bytes > sizeof zeros || !write_whole(fd_, data, data_bytes, offset) ||
        !write_whole(fd_, zeros, zero_bytes, offset + data_bytes))
      return FsError::write_fault;
    return FsError::none;
  }
  FsError sync() override { return FsError::none; }
  bool writable() const override { return !read_only_; }
  bool try_writable() override { return !read_only_; }
  bool take_exclusive(std::string*) override { return true; }

 private:
  int fd_;
  uint64_t bytes_;
  bool read_only_;
};

}  // namespace

std::unique_ptr<BlockMedium> open_diskette_medium(const std::string& path, bool write_protect,
                                                  std::string* error) {
  const int fd = ::open(path.c_str(), write_protect ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = path + ": not a diskette image (not a file)";
    return nullptr;
  }
  return std::make_unique<PageDiskette>(fd, static_cast<uint64_t>(st.st_size), write_protect);
}

std::string medium_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace host
