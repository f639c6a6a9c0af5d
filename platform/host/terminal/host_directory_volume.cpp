// A host directory as a DOS volume. Every path is walked from a descriptor of
// the root with openat/fstatat, never following a symbolic link, so nothing
// outside the root can be reached whatever the tree holds.
#include "platform/host/media/host_directory_volume.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/host/hosted_dos/dos_local_time.h"
#include "platform/host/terminal/standard_handles.h"

namespace host {

namespace {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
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
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// A visible entry of a host directory.
struct HostEntry {
  std::string host_name;
  std::string dos_name;
  struct stat status {};
};

// Links and special files are treated as absent.
bool is_visible(const struct stat& status) {
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

bool is_canonical_path(const DosPath& path) {
  for (const std::string& component : path)
    if (component.empty() || canonical_name(component) != component) return false;
  return true;
}

DirEntry to_dir_entry(const HostEntry& host_entry) {
  DirEntry entry;
  entry.name = host_entry.dos_name;
  entry.is_directory = S_ISDIR(host_entry.status.st_mode);
  entry.size = entry.is_directory ? 0 : static_cast<uint64_t>(host_entry.status.st_size);
  entry.modified = dos_timestamp_from_time(host_entry.status.st_mtime);
  return entry;
}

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

timespec mtime_only(DosTimestamp when) { return timespec{time_from_dos_timestamp(when), 0}; }

// Host names in `dir_fd` that have a DOS form, in byte order.
FsError read_host_names(int dir_fd, std::vector<std::string>* names) {
  // fdopendir owns its descriptor, so it gets one of its own.
  const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? FsError::access_denied : FsError::read_fault;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return FsError::read_fault;
  }
  names->clear();
  for (;;) {
    errno = 0;
    const dirent* host_entry = readdir(dir);
    if (host_entry == nullptr) break;
    if (!canonical_name(host_entry->d_name).empty()) names->push_back(host_entry->d_name);
  }
  const bool failed = errno != 0;
  closedir(dir);
  if (failed) return FsError::read_fault;
  std::sort(names->begin(), names->end());  // std::string compares bytes unsigned
  return FsError::none;
}

// The visible entries of `dir_fd`, one per DOS name, sorted by DOS name.
FsError scan_directory(int dir_fd, std::vector<HostEntry>* entries) {
  std::vector<std::string> names;
  if (FsError error = read_host_names(dir_fd, &names); error != FsError::none) return error;
  std::map<std::string, HostEntry> by_dos_name;
  for (const std::string& name : names) {
    std::string dos_name = canonical_name(name);
    if (by_dos_name.count(dos_name) != 0) continue;  // an earlier host name won
    struct stat status {};
    if (fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!is_visible(status)) continue;
    by_dos_name.emplace(dos_name, HostEntry{name, dos_name, status});
  }
  entries->clear();
  for (auto& [dos_name, entry] : by_dos_name) entries->push_back(std::move(entry));
  return FsError::none;
}

// The visible entry of `dir_fd` called `dos_name`: the first host name in
// byte order that folds to it.
FsError find_entry(int dir_fd, const std::string& dos_name, HostEntry* found) {
  std::vector<std::string> names;
  if (FsError error = read_host_names(dir_fd, &names); error != FsError::none) return error;
  for (const std::string& name : names) {
    if (canonical_name(name) != dos_name) continue;
    struct stat status {};
    if (fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!is_visible(status)) continue;
    *found = HostEntry{name, dos_name, status};
    return FsError::none;
  }
  return FsError::not_found;
}

// Bytes an unprivileged writer may still use on the file system of `fd`.
bool available_bytes(int fd, uint64_t* bytes) {
  struct statvfs file_system {};
  if (fstatvfs(fd, &file_system) != 0) return false;
  if (__builtin_mul_overflow(uint64_t{file_system.f_bavail}, uint64_t{file_system.f_frsize}, bytes))
    *bytes = UINT64_MAX;
  return true;
}

// Temporary files are ".vorka-PID-N.tmp": a name with no DOS form, so the
// volume never shows one, that tells which process made it.
constexpr std::string_view temporary_prefix = ".vorka-";
constexpr std::string_view temporary_suffix = ".tmp";

// A new temporary file in `dir_fd`.
FsError create_temporary_file(int dir_fd, std::string* name, UniqueFd* file) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = std::string(temporary_prefix) + std::to_string(getpid()) + "-" +
            std::to_string(counter++) + std::string(temporary_suffix);
    const int fd = above_standard_handles(
        openat(dir_fd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd >= 0) {
      *file = UniqueFd(fd);
      return FsError::none;
    }
    if (errno != EEXIST) return write_error(errno);
  }
  return FsError::write_fault;
}

// The process that made the temporary file `name`, or 0 when the name is not
// one of ours.
pid_t temporary_file_owner(std::string_view name) {
  if (!name.starts_with(temporary_prefix) || !name.ends_with(temporary_suffix)) return 0;
  name = name.substr(temporary_prefix.size(),
                     name.size() - temporary_prefix.size() - temporary_suffix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 == name.size() ||
      name.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
    return 0;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  return error == std::errc() && end == name.data() + dash && pid > 0 ? pid : 0;
}

// Removes the temporary files that processes no longer running left in
// `dir_fd` and the directories below it, to `depth` levels: a run killed
// while writing. Another process's live file, or one whose process cannot be
// told, stays.
void remove_stale_temporary_files(int dir_fd, int depth) {
  const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> subdirectories;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      subdirectories.emplace_back(name);
      continue;
    }
    const pid_t owner = temporary_file_owner(name);
    if (S_ISREG(status.st_mode) && owner != 0 && owner != getpid() && kill(owner, 0) != 0 &&
        errno == ESRCH)
      unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
  if (depth == 0) return;
  for (const std::string& name : subdirectories) {
    UniqueFd subdirectory(
        openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (subdirectory.valid()) remove_stale_temporary_files(subdirectory.get(), depth - 1);
  }
}

class HostFileReader : public FileReader {
 public:
  HostFileReader(UniqueFd file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const override { return size_; }

  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    if (offset >= size_) return FsError::none;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size_ - offset));
    while (*got < wanted) {
      const ssize_t count = pread(file_.get(), buffer.data() + *got, wanted - *got,
                                  static_cast<off_t>(offset + *got));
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

// Writes a temporary file beside the destination and renames it into place
// at commit, so the destination changes at once or not at all.
class HostFileWriter : public FileWriter {
 public:
  HostFileWriter(UniqueFd directory, std::string temporary_name, UniqueFd file,
                 std::string final_name, bool replaces, uint64_t size, DosTimestamp when)
      : directory_(std::move(directory)),
        temporary_name_(std::move(temporary_name)),
        file_(std::move(file)),
        final_name_(std::move(final_name)),
        replaces_(replaces),
        size_(size),
        when_(when) {}

  ~HostFileWriter() override {
    if (committed_) return;
    file_ = UniqueFd();
    unlinkat(directory_.get(), temporary_name_.c_str(), 0);
  }

  FsError write(std::span<const uint8_t> data) override {
    if (committed_) return FsError::write_fault;
    if (data.size() > size_ - written_) return FsError::disk_full;  // beyond the space checked
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t count = ::write(file_.get(), data.data() + done, data.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return write_error(errno);
      done += static_cast<size_t>(count);
    }
    written_ += done;
    return FsError::none;
  }

  FsError commit() override {
    if (committed_) return FsError::none;
    if (written_ != size_) return FsError::write_fault;
    const timespec times[2] = {{0, UTIME_OMIT}, mtime_only(when_)};
    if (futimens(file_.get(), times) != 0) return write_error(errno);
    if (!file_.close_checked()) return write_error(errno);
    if (FsError error = move_into_place(); error != FsError::none) return error;
    committed_ = true;
    return FsError::none;
  }

 private:
  FsError move_into_place() {
    const int dir = directory_.get();
    const char* from = temporary_name_.c_str();
    const char* to = final_name_.c_str();
    if (replaces_) return renameat(dir, from, dir, to) == 0 ? FsError::none : write_error(errno);
    // A new file never replaces a hidden entry that took the name meanwhile.
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return FsError::none;
    if (errno != EINVAL) return write_error(errno);
    struct stat status {};  // the file system cannot rename without replacing
    if (fstatat(dir, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return FsError::access_denied;
    return renameat(dir, from, dir, to) == 0 ? FsError::none : write_error(errno);
  }

  UniqueFd directory_;
  std::string temporary_name_;
  UniqueFd file_;
  std::string final_name_;
  bool replaces_;
  uint64_t size_;
  DosTimestamp when_;
  uint64_t written_ = 0;
  bool committed_ = false;
};

class HostDirectoryVolume : public Volume {
 public:
  HostDirectoryVolume(UniqueFd root, bool writable) : root_(std::move(root)), writable_(writable) {}

  bool writable() const override { return writable_; }

  FsError stat(const DosPath& path, DirEntry* entry) override {
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) {
      struct stat status {};
      if (fstat(root_.get(), &status) != 0) return FsError::read_fault;
      *entry = to_dir_entry(HostEntry{"", "", status});
      return FsError::none;
    }
    if (!writable_) {
      const HostEntry* found = nullptr;
      if (FsError error = find_listed(path, nullptr, &found); error != FsError::none) return error;
      *entry = to_dir_entry(*found);
      return FsError::none;
    }
    UniqueFd parent;
    HostEntry found;
    if (FsError error = find(path, &parent, &found); error != FsError::none) return error;
    *entry = to_dir_entry(found);
    return FsError::none;
  }

  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override {
    if (!is_canonical_path(directory)) return FsError::path_not_found;
    if (!writable_) return list_listed(directory, entries);
    UniqueFd dir;
    if (directory.empty()) {
      if (FsError error = walk(directory, 0, &dir); error != FsError::none) return error;
    } else {
      UniqueFd parent;
      HostEntry found;
      if (FsError error = find(directory, &parent, &found); error != FsError::none) return error;
      if (!S_ISDIR(found.status.st_mode)) return FsError::not_directory;
      if (FsError error = open_subdirectory(parent.get(), found, &dir); error != FsError::none)
        return error == FsError::path_not_found ? FsError::not_found : error;
    }
    std::vector<HostEntry> host_entries;
    if (FsError error = scan_directory(dir.get(), &host_entries); error != FsError::none)
      return error;
    entries->clear();
    for (const HostEntry& host_entry : host_entries) entries->push_back(to_dir_entry(host_entry));
    return FsError::none;
  }

  FsError make_directory(const DosPath& path, DosTimestamp when) override {
    if (!writable_) return FsError::access_denied;
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::exists;
    UniqueFd parent;
    HostEntry found;
    const FsError lookup = find(path, &parent, &found);
    if (lookup == FsError::none) return FsError::exists;
    if (lookup != FsError::not_found) return lookup;
    const char* name = path.back().c_str();
    if (mkdirat(parent.get(), name, 0777) != 0) return write_error(errno);
    const timespec times[2] = {{0, UTIME_OMIT}, mtime_only(when)};
    if (utimensat(parent.get(), name, times, AT_SYMLINK_NOFOLLOW) != 0) return write_error(errno);
    return FsError::none;
  }

  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::is_directory;
    UniqueFd parent;
    int parent_fd = -1;
    HostEntry found;
    if (writable_) {
      if (FsError error = find(path, &parent, &found); error != FsError::none) return error;
      parent_fd = parent.get();
    } else {
      const HostEntry* listed = nullptr;
      if (FsError error = find_listed(path, &parent_fd, &listed); error != FsError::none)
        return error;
      found = *listed;
    }
    if (S_ISDIR(found.status.st_mode)) return FsError::is_directory;
    // O_NONBLOCK: should a fifo take the file's place meanwhile, opening it must not hang.
    UniqueFd file(openat(parent_fd, found.host_name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return errno == EACCES ? FsError::access_denied : FsError::not_found;
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return FsError::read_fault;
    if (!S_ISREG(status.st_mode)) return FsError::not_found;
    *reader =
        std::make_unique<HostFileReader>(std::move(file), static_cast<uint64_t>(status.st_size));
    return FsError::none;
  }

  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override {
    if (!writable_) return FsError::access_denied;
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::exists;
    UniqueFd parent;
    HostEntry found;
    const FsError lookup = find(path, &parent, &found);
    if (lookup != FsError::none && lookup != FsError::not_found) return lookup;
    const bool replaces = lookup == FsError::none;
    if (replaces && S_ISDIR(found.status.st_mode)) return FsError::exists;
    // A replaced file keeps its host name; a new one gets the DOS name.
    std::string final_name = replaces ? found.host_name : path.back();
    struct stat status {};
    if (!replaces && fstatat(parent.get(), final_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
      return FsError::access_denied;  // a hidden entry holds the name
    uint64_t available = 0;
    if (!available_bytes(parent.get(), &available)) return FsError::write_fault;
    if (size > available) return FsError::disk_full;
    std::string temporary_name;
    UniqueFd file;
    if (FsError error = create_temporary_file(parent.get(), &temporary_name, &file);
        error != FsError::none)
      return error;
    *writer = std::make_unique<HostFileWriter>(std::move(parent), std::move(temporary_name),
                                               std::move(file), std::move(final_name), replaces,
                                               size, when);
    return FsError::none;
  }

  FsError free_bytes(uint64_t* bytes) override {
    *bytes = 0;
    if (!writable_) return FsError::none;
    return available_bytes(root_.get(), bytes) ? FsError::none : FsError::read_fault;
  }

  FsError flush() override {
    if (!writable_) return FsError::none;
    return syncfs(root_.get()) == 0 ? FsError::none : FsError::write_fault;
  }

  void drop_cache() override { listings_.clear(); }

 private:
  // A read-only volume (a CD) lists each directory once, on first use, and
  // keeps it open, so that a look-up is a search in memory.
  struct Listing {
    FsError error = FsError::none;  // opening or reading the directory failed
    UniqueFd directory;
    std::vector<HostEntry> entries;  // sorted by DOS name
  };

  // The listing of the directory at `path`; a component on the way that is
  // missing or no directory gives path_not_found, as walk() does.
  const Listing& listing(const DosPath& path) {
    if (auto known = listings_.find(path); known != listings_.end()) return known->second;
    Listing made;
    if (path.empty()) {
      made.directory = UniqueFd(fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
      if (!made.directory.valid()) made.error = FsError::read_fault;
    } else {
      const Listing& parent = listing(DosPath(path.begin(), path.end() - 1));
      const HostEntry* entry = listed_entry(parent, path.back());
      if (parent.error != FsError::none)
        made.error = parent.error;
      else if (entry == nullptr || !S_ISDIR(entry->status.st_mode))
        made.error = FsError::path_not_found;
      else
        made.error = open_subdirectory(parent.directory.get(), *entry, &made.directory);
    }
    if (made.error == FsError::none) made.error = scan_directory(made.directory.get(), &made.entries);
    return listings_.emplace(path, std::move(made)).first->second;
  }

  static const HostEntry* listed_entry(const Listing& listing, const std::string& dos_name) {
    const auto at = std::lower_bound(
        listing.entries.begin(), listing.entries.end(), dos_name,
        [](const HostEntry& entry, const std::string& name) { return entry.dos_name < name; });
    return at != listing.entries.end() && at->dos_name == dos_name ? &*at : nullptr;
  }

  // find() over the listings: the last component of a non-empty `path`, and
  // the descriptor of its directory, which the listing keeps.
  FsError find_listed(const DosPath& path, int* parent_fd, const HostEntry** found) {
    const Listing& parent = listing(DosPath(path.begin(), path.end() - 1));
    if (parent.error != FsError::none) return parent.error;
    *found = listed_entry(parent, path.back());
    if (*found == nullptr) return FsError::not_found;
    if (parent_fd) *parent_fd = parent.directory.get();
    return FsError::none;
  }

  FsError list_listed(const DosPath& directory, std::vector<DirEntry>* entries) {
    if (!directory.empty()) {
      const HostEntry* found = nullptr;
      if (FsError error = find_listed(directory, nullptr, &found); error != FsError::none)
        return error;
      if (!S_ISDIR(found->status.st_mode)) return FsError::not_directory;
    }
    const Listing& listed = listing(directory);
    if (listed.error != FsError::none)
      return listed.error == FsError::path_not_found ? FsError::not_found : listed.error;
    entries->clear();
    for (const HostEntry& host_entry : listed.entries) entries->push_back(to_dir_entry(host_entry));
    return FsError::none;
  }

  // Opens the directory reached by the first `depth` components of `path`.
  FsError walk(const DosPath& path, size_t depth, UniqueFd* directory) {
    UniqueFd current(fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return FsError::read_fault;
    for (size_t i = 0; i < depth; ++i) {
      HostEntry found;
      const FsError lookup = find_entry(current.get(), path[i], &found);
      if (lookup == FsError::not_found) return FsError::path_not_found;
      if (lookup != FsError::none) return lookup;
      if (!S_ISDIR(found.status.st_mode)) return FsError::path_not_found;
      UniqueFd next;
      if (FsError error = open_subdirectory(current.get(), found, &next); error != FsError::none)
        return error;
      current = std::move(next);
    }
    *directory = std::move(current);
    return FsError::none;
  }

  static FsError open_subdirectory(int parent, const HostEntry& entry, UniqueFd* directory) {
    *directory = UniqueFd(
        openat(parent, entry.host_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory->valid()) return FsError::none;
    return errno == EACCES ? FsError::access_denied : FsError::path_not_found;
  }

  // Finds the last component of a non-empty `path` and opens its directory.
  FsError find(const DosPath& path, UniqueFd* parent, HostEntry* found) {
    if (FsError error = walk(path, path.size() - 1, parent); error != FsError::none) return error;
    return find_entry(parent->get(), path.back(), found);
  }

  UniqueFd root_;
  bool writable_;
  std::map<DosPath, Listing> listings_;
};

}  // namespace

std::unique_ptr<Volume> open_host_directory(const std::string& path, bool writable,
                                            std::string* error) {
  UniqueFd root(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    *error = "cannot open directory " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<HostDirectoryVolume>(std::move(root), writable);
}

std::unique_ptr<Volume> open_folder_diskette(const std::string& path, bool writable,
                                             std::string* error) {
  std::unique_ptr<Volume> volume = open_host_directory(path, writable, error);
  if (volume && writable) {
    UniqueFd root(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Deeper than any DOS path reaches.
    if (root.valid()) remove_stale_temporary_files(root.get(), 32);
  }
  return volume;
}

}  // namespace host
