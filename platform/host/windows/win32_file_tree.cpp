// The host's folders as a file tree, through Win32 calls on paths from the
// tree's own real path (GetFinalPathNameByHandle). A symbolic link or a
// junction is followed only when what it leads to lies inside the tree.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/host/media/file_tree.h"
#include "platform/host/windows/wide_text.h"

namespace host {

namespace {

// 100 ns ticks from 1601 to 1970.
constexpr int64_t unix_epoch_ticks = 116444736000000000;

// Joins the two 32-bit halves into one count of 100 ns ticks, moves its zero to 1970 and divides
// down to seconds. The division drops the part of a second: 116444736015000000 ticks are 15000000
// past 1970, which gives 1.
std::time_t time_from(const FILETIME& time) {
  const int64_t ticks =
      static_cast<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
  return static_cast<std::time_t>((ticks - unix_epoch_ticks) / 10000000);
}

// The reverse of time_from: 1 second becomes 10000000 ticks plus the epoch, 116444736010000000,
// split again into low and high halves.
FILETIME file_time(std::time_t when) {
  const uint64_t ticks = static_cast<uint64_t>(int64_t{when} * 10000000 + unix_epoch_ticks);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

// Takes the code from GetLastError, so callers must fetch it before another Windows call replaces
// it. Codes without a case of their own become write_fault.
FsError write_error(DWORD error) {
  switch (error) {
    case ERROR_WRITE_PROTECT:  // as a write-protected diskette
      return FsError::write_protected;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:  // a hidden entry holds the name
      return FsError::access_denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FsError::disk_full;
    default: return FsError::write_fault;
  }
}

// A handle that closes itself.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  // The source is left with INVALID_HANDLE_VALUE, so its destructor closes nothing and the handle
  // keeps a single owner.
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  // Both values mean no handle: CreateFileW fails with INVALID_HANDLE_VALUE, while other Windows
  // calls fail with null.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes now; false when Windows reports a late write error.
  bool close_checked() {
    // The member is emptied before the result is known, so the destructor cannot close the same
    // handle a second time, even after a failure. Holding no handle counts as success.
    return !valid() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Opens what `path` names, through any link, to look at it (no read access
// needed), a directory too.
Handle open_to_examine(const std::wstring& path) {
  // Windows opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Without
  // FILE_FLAG_OPEN_REPARSE_POINT the open goes through a link to its target, which status and
  // final_path rely on.
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Where `handle` is, through every link, as \\?\C:\... ; empty when Windows cannot tell.
std::wstring final_path(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // On success the length leaves out the closing null; when the buffer is too small it is the
    // size needed, null included. A path of 300 characters first returns 301, the buffer grows to
    // 302, and the second call returns 300. Should the path outgrow the buffer again in between,
    // the result is empty.
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return L"";
}

// Whether `path` is `top` or lies inside it; Windows names are
// case-insensitive.
bool lies_within(const std::wstring& path, const std::wstring& top) {
  // An empty `path`, as final_path gives on failure, is shorter than any usable top and so counts
  // as outside.
  if (top.empty() || path.size() < top.size()) return false;
  if (CompareStringOrdinal(path.data(), static_cast<int>(top.size()), top.data(),
                           static_cast<int>(top.size()), TRUE) != CSTR_EQUAL)
    return false;
  // An equal beginning is not enough: with the top \\?\C:\disk, \\?\C:\disk2 matches ten
  // characters but goes on with "2", so it is outside. A top that ends in a backslash, a drive's
  // root, has already matched its separator, hence the last test.
  return path.size() == top.size() || path[top.size()] == L'\\' || top.back() == L'\\';
}

TreeStatus status_of(HANDLE handle) {
  TreeStatus tree;
  BY_HANDLE_FILE_INFORMATION information;
  // When Windows gives no information the caller gets a TreeStatus with its default values.
  if (!GetFileInformationByHandle(handle, &information)) return tree;
  const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD type = GetFileType(handle);
  // The directory attribute is tested first because GetFileType reports a directory as
  // FILE_TYPE_DISK too.
  tree.kind = directory                ? TreeKind::directory
              : type == FILE_TYPE_DISK ? TreeKind::file
                                       : TreeKind::other;
  tree.size_bytes =
      directory ? 0 : uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  tree.modified = time_from(information.ftLastWriteTime);
  // Volume serial number and file index together name one file however its path is written;
  // medium_identity builds its "file" identity from the same pair.
  tree.device = information.dwVolumeSerialNumber;
  tree.inode = uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  FILE_BASIC_INFO basic;
  // ChangeTime also moves when attributes or the name change, which the last write time does not
  // show. If this call fails, changed_ns keeps its default and the rest of the status still holds.
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
    tree.changed_ns = (basic.ChangeTime.QuadPart - unix_epoch_ticks) * 100;
  return tree;
}

// The tree's top, shared by its directories.
struct TreeRoot {
  std::wstring path;  // real, as \\?\C:\...
};

// Reads a file within the size it had when opened: bytes added later are not seen, and a file that
// has shrunk gives fewer bytes without an error. Callers must therefore go by `*got`, not by the
// result alone.
class HostFileReader : public FileReader {
 public:
  HostFileReader(Handle file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const override { return size_; }

  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    if (offset >= size_) return FsError::none;
    // The test above keeps this subtraction from wrapping. With a size of 1000, offset 900 and a
    // buffer of 512, 100 bytes are wanted.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size_ - offset));
    while (*got < wanted) {
      // The handle is synchronous; the OVERLAPPED only carries the position, so each read names
      // its own offset and does not depend on where the last one ended.
      OVERLAPPED where{};
      const uint64_t at = offset + *got;
      where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD count = 0;
      if (!ReadFile(file_.get(), buffer.data() + *got, static_cast<DWORD>(wanted - *got), &count,
                    &where)) {
        // A read at or past the end that names its offset fails with this code instead of
        // returning a count of 0; both end the loop with what was read so far.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return FsError::read_fault;
      }
      if (count == 0) break;  // the host file shrank since it was opened
      *got += count;
    }
    return FsError::none;
  }

 private:
  Handle file_;
  uint64_t size_;
};

// Writes go one after another at the handle's own file position. finish must come last, since it
// closes the handle; a writer destroyed without it closes the file with neither the time set nor
// the data flushed.
class HostTreeFileWriter : public TreeFileWriter {
 public:
  explicit HostTreeFileWriter(Handle file) : file_(std::move(file)) {}

  FsError write(std::span<const uint8_t> data) override {
    for (size_t done = 0; done < data.size();) {
      DWORD count = 0;
      if (!WriteFile(file_.get(), data.data() + done, static_cast<DWORD>(data.size() - done),
                     &count, nullptr))
        return write_error(GetLastError());
      done += count;
    }
    return FsError::none;
  }

  // Windows makes no file system durable at once, so each file's data is
  // made durable here, before the file takes its name.
  FsError finish(std::time_t modified) override {
    const FILETIME when = file_time(modified);
    // The time is set after the last write, which would otherwise change it, and before the flush,
    // so that the flush covers it as well.
    if (!SetFileTime(file_.get(), nullptr, nullptr, &when) || !FlushFileBuffers(file_.get()))
      return write_error(GetLastError());
    if (!file_.close_checked()) return write_error(GetLastError());
    return FsError::none;
  }

 private:
  Handle file_;
};

// Holds a path rather than an open handle, so each call looks the names up afresh and sees changes
// made by other programs. The shared root is what links are checked against.
class HostDirectory : public TreeDirectory {
 public:
  HostDirectory(std::shared_ptr<const TreeRoot> root, std::wstring path)
      : root_(std::move(root)), path_(std::move(path)) {}

  FsError names(std::vector<std::string>* names) override {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(inside("*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
      return GetLastError() == ERROR_ACCESS_DENIED ? FsError::access_denied : FsError::read_fault;
    names->clear();
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") names->push_back(utf8_text(name));
    } while (FindNextFileW(search, &found));
    // The code must be read before FindClose, which may replace it. After a failure partway,
    // `names` holds the entries found up to then.
    const bool failed = GetLastError() != ERROR_NO_MORE_FILES;
    FindClose(search);
    return failed ? FsError::read_fault : FsError::none;
  }

  // Looks twice: first at the entry itself, without following it, to learn whether it is a link,
  // then at what it leads to. An entry that exists but cannot be opened for examining is reported
  // absent, or link_broken if it is a link.
  TreeStatus status(const std::string& name) override {
    const std::wstring path = inside(name);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return {};
    const bool link = (attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const Handle target = open_to_examine(path);
    TreeStatus status;
    if (!target.valid())
      status.kind = link ? TreeKind::link_broken : TreeKind::absent;
    else if (link && !lies_within(final_path(target.get()), root_->path))
      status.kind = TreeKind::link_out;
    else
      status = status_of(target.get());
    // Set last because status_of replaces the whole structure.
    status.link = link;
    return status;
  }

  TreeStatus own_status() override {
    const Handle self = open_to_examine(path_);
    return self.valid() ? status_of(self.get()) : TreeStatus{};
  }

  FsError open_directory(const std::string& name,
                         std::unique_ptr<TreeDirectory>* directory) override {
    // status gives a link that leads outside the tree the kind link_out, so it is refused here
    // like a file or a missing name.
    const TreeStatus found = status(name);
    if (found.kind != TreeKind::directory) return FsError::path_not_found;
    std::wstring path = inside(name);
    if (found.link) {
      // Links below are followed from where this directory really is.
      const Handle target = open_to_examine(path);
      if (target.valid()) path = final_path(target.get());
    }
    *directory = std::make_unique<HostDirectory>(root_, std::move(path));
    return FsError::none;
  }

  FsError open_file(const std::string& name, std::unique_ptr<FileReader>* reader) override {
    const TreeStatus found = status(name);
    if (found.kind != TreeKind::file) return FsError::not_found;
    // Other programs may write, rename or delete the file while it is open here, which is why
    // HostFileReader allows for a file that shrinks.
    Handle file(CreateFileW(inside(name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
      return GetLastError() == ERROR_ACCESS_DENIED ? FsError::access_denied : FsError::not_found;
    LARGE_INTEGER size;
    // Should something else have taken the file's place meanwhile.
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size))
      return FsError::not_found;
    *reader =
        std::make_unique<HostFileReader>(std::move(file), static_cast<uint64_t>(size.QuadPart));
    return FsError::none;
  }

  FsError make_directory(const std::string& name, std::time_t modified) override {
    const std::wstring path = inside(name);
    if (!CreateDirectoryW(path.c_str(), nullptr)) return write_error(GetLastError());
    // CreateDirectoryW returns no handle, so the new directory is opened to set its time. If that
    // fails the error is returned but the directory stays.
    const Handle made(CreateFileW(
        path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const FILETIME when = file_time(modified);
    if (!made.valid() || !SetFileTime(made.get(), nullptr, nullptr, &when))
      return write_error(GetLastError());
    return FsError::none;
  }

  FsError create_file(const std::string& name, std::unique_ptr<TreeFileWriter>* writer) override {
    // CREATE_NEW fails when the name is taken, so an existing file is never truncated; the share
    // mode of 0 keeps others from opening the file until the writer closes it.
    Handle file(CreateFileW(inside(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD error = GetLastError();
      // Picked out here because write_error would turn a taken name into access_denied.
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? FsError::exists
                                                                         : write_error(error);
    }
    *writer = std::make_unique<HostTreeFileWriter>(std::move(file));
    return FsError::none;
  }

  FsError rename(const std::string& from, const std::string& to, bool replace) override {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy.
    // Write-through makes the call wait until the move is on the disk, which sync relies on. With
    // `replace` false, a taken name gives access_denied.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(inside(from).c_str(), inside(to).c_str(), flags)
               ? FsError::none
               : write_error(GetLastError());
  }

  // The result is dropped, so a caller is not told when the file was missing or could not be
  // deleted. A symbolic link to a file is itself removed, not its target.
  void remove_file(const std::string& name) override { DeleteFileW(inside(name).c_str()); }

  bool available_bytes(uint64_t* bytes) override {
    ULARGE_INTEGER available;
    // The first figure is what this user may still use, which a quota can make smaller than the
    // volume's free space.
    if (!GetDiskFreeSpaceExW(path_.c_str(), &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
  }

  // Each file was made durable as it was finished, and each rename is
  // written through: Windows flushes no whole file system for a user.
  FsError sync() override { return FsError::none; }
  FsError sync_entries() override { return FsError::none; }

 private:
  std::wstring inside(const std::string& name) const {
    return path_ + (path_.back() == L'\\' ? L"" : L"\\") + wide_text(name);
  }

  std::shared_ptr<const TreeRoot> root_;
  std::wstring path_;  // real, as \\?\C:\...
};

class HostFileTree : public FileTree {
 public:
  explicit HostFileTree(std::shared_ptr<const TreeRoot> root) : root_(std::move(root)) {}

  std::unique_ptr<TreeDirectory> open_root() override {
    // Checked at each call, as the folder may have gone since open_file_tree found it.
    if (GetFileAttributesW(root_->path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    return std::make_unique<HostDirectory>(root_, root_->path);
  }

  long process_id() const override { return static_cast<long>(GetCurrentProcessId()); }

  bool process_ended(long id) const override {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // Other failures, such as access denied, leave it unknown whether the process runs, and it is
    // then taken as still running.
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    // A process that has ended can still be opened while somebody holds a handle to it, so opening
    // it proves nothing. The wait of 0 ms returns at once and succeeds only if the process has
    // ended.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }

 private:
  std::shared_ptr<const TreeRoot> root_;
};

}  // namespace

std::unique_ptr<FileTree> open_file_tree(const std::string& path, std::string* error) {
  const Handle root = open_to_examine(wide_text(path));
  // Links in the given path are resolved here once, so a path that is itself a link makes its
  // target the top of the tree. lies_within needs this form, because final_path gives link targets
  // the same way.
  std::wstring real = root.valid() ? final_path(root.get()) : L"";
  const DWORD attributes =
      real.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(real.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error =
        "cannot open directory " + path + ": " +
        (attributes == INVALID_FILE_ATTRIBUTES ? last_error_text() : std::string("not a folder"));
    return nullptr;
  }
  // A drive's root keeps its backslash: \\?\C:\ .
  if (real.size() > 1 && real.back() == L'\\' && real[real.size() - 2] != L':') real.pop_back();
  auto tree_root = std::make_shared<TreeRoot>();
  tree_root->path = real;
  return std::make_unique<HostFileTree>(std::move(tree_root));
}

}  // namespace host
