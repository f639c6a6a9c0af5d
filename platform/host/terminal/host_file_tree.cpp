// The host's folders as a file tree. Every path is walked from a descriptor
// of the root with openat/fstatat, never following a symbolic link, so nothing
// outside the root can be reached whatever the tree holds.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/media/file_tree.h"
#include "platform/host/terminal/standard_handles.h"

namespace host {

namespace {

// Sole owner of a descriptor, with -1 for none. The declared moves rule out copying, so two
// holders never close the same number.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // The old descriptor passes to `other` and is closed by its destructor.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false when the file system reports a late write error.
  bool close_checked() {
    // Emptied before closing, so that the destructor cannot close the number again, even after a
    // failed close. An empty holder counts as success.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// Callers pass errno straight from the failing call, before anything else can change it. A spent
// quota reads as a full disk.
FsError write_error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:  // a hidden entry (a link, a device) holds the name
      return FsError::access_denied;
    case ENOSPC:
    case EDQUOT:
      return FsError::disk_full;
    default:
      return FsError::write_fault;
  }
}

timespec mtime_only(std::time_t when) { return timespec{when, 0}; }

// Callers take the status without following links, so a symbolic link arrives as itself and
// becomes `other`, like a fifo or a device.
TreeStatus tree_status(const struct stat& status) {
  TreeStatus tree;
  tree.kind = S_ISREG(status.st_mode)   ? TreeKind::file
              : S_ISDIR(status.st_mode) ? TreeKind::directory
                                        : TreeKind::other;
  tree.size_bytes = static_cast<uint64_t>(status.st_size);
  tree.modified = status.st_mtime;
  return tree;
}

// The size is fixed at opening, so later growth of the host file is not seen. Reads use pread and
// keep no position, so offsets may come in any order.
class HostFileReader : public FileReader {
 public:
  HostFileReader(UniqueFd file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const override { return size_; }

  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    if (offset >= size_) return FsError::none;
    // The check above keeps the subtraction from wrapping. With size 10, offset 8 and a buffer of
    // 4, 2 bytes are wanted.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size_ - offset));
    while (*got < wanted) {
      const ssize_t count = pread(file_.get(), buffer.data() + *got, wanted - *got,
                                  static_cast<off_t>(offset + *got));
      // A signal before any byte was moved is no failure; the same piece is asked for again.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return FsError::read_fault;
      if (count == 0) break;  // the host file shrank since it was opened
      *got += static_cast<size_t>(count);
    }
    return FsError::none;
  }

 private:
  UniqueFd file_;
  uint64_t size_;
};

// Writes straight into the file that create_file made. Dropping the writer without finish() closes
// the file but does not remove it.
class HostTreeFileWriter : public TreeFileWriter {
 public:
  explicit HostTreeFileWriter(UniqueFd file) : file_(std::move(file)) {}

  FsError write(std::span<const uint8_t> data) override {
    size_t done = 0;
    // One write may take fewer bytes than offered, so the rest is offered again from `done`.
    while (done < data.size()) {
      const ssize_t count = ::write(file_.get(), data.data() + done, data.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return write_error(errno);
      done += static_cast<size_t>(count);
    }
    return FsError::none;
  }

  // Call it after the last write, which would otherwise set the modification time anew. The time
  // goes in while the descriptor is open; closing comes last and can still report a lost write.
  FsError finish(std::time_t modified) override {
    const timespec times[2] = {{0, UTIME_OMIT}, mtime_only(modified)};
    if (futimens(file_.get(), times) != 0) return write_error(errno);
    if (!file_.close_checked()) return write_error(errno);
    return FsError::none;
  }

 private:
  UniqueFd file_;
};

// Works relative to its open descriptor, so it stays on the same directory even if the host
// renames it. Names must be single components: the no-follow flags guard only the last part of a
// path.
class HostDirectory : public TreeDirectory {
 public:
  explicit HostDirectory(UniqueFd fd) : fd_(std::move(fd)) {}

  // Gives names in the order the host returns them, links and special files included; status()
  // tells the kinds apart.
  FsError names(std::vector<std::string>* names) override {
    // fdopendir owns its descriptor, so it gets one of its own.
    const int fd = openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? FsError::access_denied : FsError::read_fault;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      close(fd);
      return FsError::read_fault;
    }
    names->clear();
    for (;;) {
      // readdir returns null both at the end and on failure. Only errno tells them apart, so it is
      // cleared before each call.
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names->emplace_back(name);
    }
    // Taken before closedir, which may change errno.
    const bool failed = errno != 0;
    closedir(dir);
    return failed ? FsError::read_fault : FsError::none;
  }

  TreeStatus status(const std::string& name) override {
    struct stat status {};
    // A missing name and a failed look-up both give a default TreeStatus.
    if (fstatat(fd_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return tree_status(status);
  }

  TreeStatus own_status() override {
    struct stat status {};
    if (fstat(fd_.get(), &status) != 0) return {};
    return tree_status(status);
  }

  FsError open_directory(const std::string& name,
                         std::unique_ptr<TreeDirectory>* directory) override {
    UniqueFd fd(openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link or a plain file under this name fails to open as a directory and gives
    // path_not_found.
    if (!fd.valid()) return errno == EACCES ? FsError::access_denied : FsError::path_not_found;
    *directory = std::make_unique<HostDirectory>(std::move(fd));
    return FsError::none;
  }

  FsError open_file(const std::string& name, std::unique_ptr<FileReader>* reader) override {
    // O_NONBLOCK: should a fifo take the file's place meanwhile, opening it
    // must not hang.
    UniqueFd file(openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return errno == EACCES ? FsError::access_denied : FsError::not_found;
    struct stat status {};
    // Kind and size come from the opened file, not from the name, which may meanwhile stand for
    // something else.
    if (fstat(file.get(), &status) != 0) return FsError::read_fault;
    if (!S_ISREG(status.st_mode)) return FsError::not_found;
    *reader =
        std::make_unique<HostFileReader>(std::move(file), static_cast<uint64_t>(status.st_size));
    return FsError::none;
  }

  FsError make_directory(const std::string& name, std::time_t modified) override {
    // A name already taken comes out as access_denied here, whereas create_file reports `exists`.
    if (mkdirat(fd_.get(), name.c_str(), 0777) != 0) return write_error(errno);
    const timespec times[2] = {{0, UTIME_OMIT}, mtime_only(modified)};
    if (utimensat(fd_.get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      return write_error(errno);
    return FsError::none;
  }

  FsError create_file(const std::string& name, std::unique_ptr<TreeFileWriter>* writer) override {
    const int fd = above_standard_handles(openat(
        fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // O_EXCL refuses any name in use, even a dangling link, so an existing file is never
    // truncated.
    if (fd < 0) return errno == EEXIST ? FsError::exists : write_error(errno);
    *writer = std::make_unique<HostTreeFileWriter>(UniqueFd(fd));
    return FsError::none;
  }

  FsError rename(const std::string& from_name, const std::string& to_name, bool replace) override {
    const int dir = fd_.get();
    const char* from = from_name.c_str();
    const char* to = to_name.c_str();
    if (replace) return renameat(dir, from, dir, to) == 0 ? FsError::none : write_error(errno);
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return FsError::none;
    // Only EINVAL leads on to the check by name. A taken target gives access_denied either way,
    // here through EEXIST.
    if (errno != EINVAL) return write_error(errno);
    struct stat status {};  // the file system cannot rename without replacing
    if (fstatat(dir, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return FsError::access_denied;
    return renameat(dir, from, dir, to) == 0 ? FsError::none : write_error(errno);
  }

  // Failure goes unreported, and with no flags a directory is not removed.
  void remove_file(const std::string& name) override { unlinkat(fd_.get(), name.c_str(), 0); }

  bool available_bytes(uint64_t* bytes) override {
    struct statvfs file_system {};
    if (fstatvfs(fd_.get(), &file_system) != 0) return false;
    // Blocks open to unprivileged users times the block size: 1000 blocks of 4096 bytes give
    // 4096000. A product too large for 64 bits becomes the maximum.
    if (__builtin_mul_overflow(uint64_t{file_system.f_bavail}, uint64_t{file_system.f_frsize},
                               bytes))
      *bytes = UINT64_MAX;
    return true;
  }

  // Flushes the whole file system that holds the directory, not just its own files.
  FsError sync() override { return syncfs(fd_.get()) == 0 ? FsError::none : FsError::write_fault; }

 private:
  UniqueFd fd_;
};

class HostFileTree : public FileTree {
 public:
  explicit HostFileTree(UniqueFd root) : root_(std::move(root)) {}

  std::unique_ptr<TreeDirectory> open_root() override {
    // The duplicate gives the directory a descriptor of its own to close, but shares the root's
    // read position, which is why names() opens "." anew.
    UniqueFd fd(fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) return nullptr;
    return std::make_unique<HostDirectory>(std::move(fd));
  }

  long process_id() const override { return getpid(); }

  bool process_ended(long id) const override {
    // Signal 0 only tests for the process. EPERM means it exists under another user, so ESRCH
    // alone counts as ended; an id since reused counts as running.
    return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
  }

 private:
  UniqueFd root_;
};

}  // namespace

std::unique_ptr<FileTree> open_file_tree(const std::string& path, std::string* error) {
  // The root path itself may lead through symbolic links; the no-follow rule starts below it.
  UniqueFd root(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    *error = "cannot open directory " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<HostFileTree>(std::move(root));
}

}  // namespace host
