/*
 * Serves diskettes, images and CDs as media read and written at byte offsets. The open functions
 * choose the handle's flags and fill in an Access, which then steers each method: with a sector
 * size set, transfers go through an aligned buffer in whole sectors; otherwise they go straight to
 * the file. Locking differs too, with a volume lock for devices and a single far byte for image
 * files. try_writable() can later lift the read-only state, for images by changing to a new
 * handle.
 */
#include "platform/host/windows/win32_block_medium.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host/windows/diskette_device.h"
#include "platform/host/windows/wide_text.h"

namespace host {

namespace {

constexpr char not_a_diskette_image[] = "not a diskette image (neither a file nor a device)";

// Zeros for the tail of a write.
const uint8_t zeros[BlockMedium::max_zero_bytes] = {};

// The byte locked to take an image file: far past its end, so that the lock
// keeps out another run of the machine (which takes the same) and no reader
// of the image's bytes.
constexpr DWORD lock_offset_low = 0xFFFFFFFE;
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

// Gives each transfer its own position, so the handle's file pointer does not matter. Offset
// 0x100000200 splits into 0x200 and a high part of 1.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// A diskette drive fails the first transfer after its diskette was changed
// (ERROR_MEDIA_CHANGED), then reads the new one: tried once more. The
// machine tells diskettes apart by what they hold.
bool read_at(HANDLE handle, uint64_t offset, size_t bytes, uint8_t* out) {
  for (size_t done = 0; done < bytes;) {
    OVERLAPPED where = at(offset + done);
    DWORD got = 0;
    // The count must fit a DWORD. The 1 GiB limit is also a multiple of the sector size, so a
    // longer transfer stays aligned for unbuffered handles.
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes - done, 1 << 30));
    bool read = ReadFile(handle, out + done, wanted, &got, &where) != 0;
    if (!read && GetLastError() == ERROR_MEDIA_CHANGED) {
      where = at(offset + done);
      read = ReadFile(handle, out + done, wanted, &got, &where) != 0;
    }
    if (!read || got == 0) return false;  // 0: shrank
    done += got;
  }
  return true;
}

// Works as read_at() does, with the same single retry after a diskette change. A failure may leave
// earlier pieces written.
bool write_at(HANDLE handle, uint64_t offset, const uint8_t* data, size_t bytes) {
  for (size_t done = 0; done < bytes;) {
    OVERLAPPED where = at(offset + done);
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes - done, 1 << 30));
    bool written = WriteFile(handle, data + done, wanted, &put, &where) != 0;
    if (!written && GetLastError() == ERROR_MEDIA_CHANGED) {
      where = at(offset + done);
      written = WriteFile(handle, data + done, wanted, &put, &where) != 0;
    }
    if (!written || put == 0) return false;
    done += put;
  }
  return true;
}

// Memory aligned as a device without the host's cache needs it: to a page,
// which satisfies any sector size.
struct AlignedBuffer {
  explicit AlignedBuffer(size_t bytes)
      : data(static_cast<uint8_t*>(_aligned_malloc(bytes, 4096))) {}
  ~AlignedBuffer() { _aligned_free(data); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  uint8_t* data;
};

// The volume's serial number and the file index together identify a file, whatever path opened it.
// If either query fails, the files count as different.
bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// Never creates a file. Since FILE_SHARE_DELETE is absent, the image cannot be deleted or renamed
// while the handle is open.
HANDLE open_file(const std::string& path, bool write) {
  return CreateFileW(wide_text(path).c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The errors after which opening for reading alone is worth a try; others, such as a missing file,
// are reported as they are.
bool access_refused(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
         error == ERROR_SHARING_VIOLATION;
}

// A device: always in whole sectors past the host's cache, the volume's lock
// taken before any write.
std::unique_ptr<BlockMedium> open_device(const std::string& path, bool write_protect,
                                         std::string* error) {
  const std::wstring name = wide_text(path);
  constexpr DWORD flags = FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!write_protect)
    handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
  // Settled before the second attempt, because a handle that attempt opens can only read.
  bool read_only = write_protect || handle == INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE && (write_protect || access_refused(GetLastError())))
    handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = path + ": " + last_error_text();
    return nullptr;
  }
  DeviceFacts facts;
  DWORD failure = 0;
  if (!device_facts(handle, &facts, &failure)) {
    CloseHandle(handle);
    *error = path + ": " + error_text(failure);
    return nullptr;
  }
  Win32BlockMedium::Access access;
  // Two separate facts: `read_only` is the state now, `handle_writes` is what the handle could do.
  // A protected diskette on a read-write handle can thus become writable later without being
  // reopened.
  access.read_only = read_only || facts.write_protected;
  access.handle_writes = !read_only;
  access.sector_bytes = facts.sector_bytes;
  access.volume = true;
  return std::make_unique<Win32BlockMedium>(path, handle, facts.bytes, access);
}

}  // namespace

Win32BlockMedium::Win32BlockMedium(std::string path, HANDLE handle, uint64_t bytes,
                                   const Access& access)
    : path_(std::move(path)), handle_(handle), bytes_(bytes), access_(access) {}

Win32BlockMedium::~Win32BlockMedium() {
  // The volume must be unlocked while the handle is still open. An image's byte lock needs no call
  // here, as Windows drops it with the handle.
  if (locked_ && access_.volume) unlock_volume(handle_);
  CloseHandle(handle_);
}

// A range that runs past the end gives read_fault, since read_at() accepts nothing short of the
// full count.
FsError Win32BlockMedium::read(uint64_t offset, size_t bytes, uint8_t* out) const {
  if (access_.sector_bytes != 0) return read_sectors(offset, bytes, out);
  return read_at(handle_, offset, bytes, out) ? FsError::none : FsError::read_fault;
}

// Widens the range to whole sectors and copies out the wanted part. With 512-byte sectors, 100
// bytes at offset 1000 read 1024 bytes from 512, and the copy starts 488 bytes into the buffer.
FsError Win32BlockMedium::read_sectors(uint64_t offset, size_t bytes, uint8_t* out) const {
  const uint64_t sector = access_.sector_bytes;
  const uint64_t first = offset / sector * sector;
  const size_t span = static_cast<size_t>((offset + bytes + sector - 1) / sector * sector - first);
  AlignedBuffer buffer(span);
  if (buffer.data == nullptr || !read_at(handle_, first, span, buffer.data))
    return FsError::read_fault;
  std::memcpy(out, buffer.data + (offset - first), bytes);
  return FsError::none;
}

FsError Win32BlockMedium::write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                                size_t zero_bytes) {
  // `zeros` is the source of the tail on the plain path, so a longer tail would read past its end.
  if (zero_bytes > sizeof zeros || access_.read_only) return FsError::write_fault;
  if (access_.sector_bytes != 0) return write_sectors(offset, data, data_bytes, zero_bytes);
  if (!write_at(handle_, offset, data, data_bytes) ||
      !write_at(handle_, offset + data_bytes, zeros, zero_bytes))
    return FsError::write_fault;
  return FsError::none;
}

FsError Win32BlockMedium::write_sectors(uint64_t offset, const uint8_t* data, size_t data_bytes,
                                        size_t zero_bytes) {
  // Without this, `end - 1` below would wrap around for an empty write at offset 0.
  if (data_bytes + zero_bytes == 0) return FsError::none;
  const uint64_t sector = access_.sector_bytes;
  const uint64_t end = offset + data_bytes + zero_bytes;
  const uint64_t first = offset / sector * sector;
  const size_t span = static_cast<size_t>((end + sector - 1) / sector * sector - first);
  AlignedBuffer buffer(span);
  if (buffer.data == nullptr) return FsError::write_fault;
  // The sectors the write covers only in part keep the rest of their bytes.
  if (first != offset && !read_at(handle_, first, static_cast<size_t>(sector), buffer.data))
    return FsError::write_fault;
  const uint64_t last = (end - 1) / sector * sector;
  // The last sector is read unless the head read has already brought it in. Bytes 700 to 800 lie
  // in one sector read above; bytes 512 to 800 start on a boundary, so that sector is read here.
  if (end % sector != 0 && (last != first || first == offset) &&
      !read_at(handle_, last, static_cast<size_t>(sector), buffer.data + (last - first)))
    return FsError::write_fault;
  // The new bytes go in only after both reads, which fill whole sectors and would overwrite them.
  std::memcpy(buffer.data + (offset - first), data, data_bytes);
  std::memset(buffer.data + (offset - first) + data_bytes, 0, zero_bytes);
  return write_at(handle_, first, buffer.data, span) ? FsError::none : FsError::write_fault;
}

FsError Win32BlockMedium::sync() {
  // A read-only medium accepts no writes, so there is nothing to flush.
  if (access_.read_only) return FsError::none;
  return FlushFileBuffers(handle_) ? FsError::none : FsError::write_fault;
}

// Tries once without waiting, on whatever `handle_` is at the moment, and leaves `locked_` to the
// caller. `error` may be null when no message is wanted.
bool Win32BlockMedium::lock(std::string* error) {
  DWORD failure = 0;
  if (access_.volume) {
    if (lock_volume(handle_, &failure)) return true;
  } else {
    OVERLAPPED where{};
    where.Offset = lock_offset_low;
    where.OffsetHigh = lock_offset_high;
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
      return true;
    failure = GetLastError();
  }
  if (error != nullptr)
    *error = failure == ERROR_LOCK_VIOLATION || failure == ERROR_ACCESS_DENIED
                 ? path_ + " is in use by another program"
                 : path_ + ": cannot lock: " + error_text(failure);
  return false;
}

bool Win32BlockMedium::take_exclusive(std::string* error) {
  // An exclusive byte lock conflicts even with one held through the same handle, so asking again
  // would fail.
  if (locked_) return true;
  locked_ = lock(error);
  return locked_;
}

bool Win32BlockMedium::try_writable() {
  if (!access_.read_only) return true;
  if (access_.volume) {
    // A diskette's write-protect tab may have been moved meanwhile.
    DeviceFacts facts;
    DWORD failure = 0;
    // The device is asked afresh, and only a handle opened for writing can gain from the answer.
    if (access_.handle_writes && device_facts(handle_, &facts, &failure) && !facts.write_protected)
      access_.read_only = false;
    return !access_.read_only;
  }
  const HANDLE writable = open_file(path_, true);
  if (writable == INVALID_HANDLE_VALUE) return false;
  // The lock moves to the new handle; should another program take it in
  // between, the medium stays as it was.
  const HANDLE old = std::exchange(handle_, writable);
  OVERLAPPED where{};
  where.Offset = lock_offset_low;
  where.OffsetHigh = lock_offset_high;
  // The old handle's lock would shut out the new one even within this process, so it is released
  // first. The offset and length must match those that were locked.
  if (locked_) UnlockFileEx(old, 0, 1, 0, &where);
  if (locked_ && !lock(nullptr)) {
    handle_ = old;
    CloseHandle(writable);
    lock(nullptr);
    return false;
  }
  CloseHandle(old);
  access_.read_only = false;
  return true;
}

// Compares the open image with what `path` names now: a different size, a path that no longer
// opens or another file's identity all count as changed. For devices the answer is false.
bool Win32BlockMedium::changed_at(const std::string& path) const {
  if (access_.volume) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size) || static_cast<uint64_t>(size.QuadPart) != bytes_) return true;
  // No access rights are requested, as only the file's identity is needed. Backup semantics let a
  // directory open as well, which then compares as a different file.
  const HANDLE named = CreateFileW(wide_text(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return true;
  const bool same = same_file(named, handle_);
  CloseHandle(named);
  return !same;
}

std::unique_ptr<BlockMedium> open_diskette_medium(const std::string& path, bool write_protect,
                                                  std::string* error) {
  if (is_device_path(path)) return open_device(path, write_protect, error);
  auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return nullptr;
  };
  const DWORD attributes = GetFileAttributesW(wide_text(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(last_error_text());
  // Checked before opening, because opening a directory this way fails with access denied, which
  // would look like a write-protected image.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(not_a_diskette_image);
  bool read_only = write_protect;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!read_only) {
    handle = open_file(path, true);
    if (handle == INVALID_HANDLE_VALUE && access_refused(GetLastError())) read_only = true;
  }
  // Reached for reading when protection was asked for or writing was refused; any other failure
  // keeps its own error for the message below.
  if (handle == INVALID_HANDLE_VALUE && read_only) handle = open_file(path, false);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_error_text());
  LARGE_INTEGER size;
  // A pipe or a character device never is a diskette.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    return fail(not_a_diskette_image);
  }
  Win32BlockMedium::Access access;
  access.read_only = read_only;
  return std::make_unique<Win32BlockMedium>(path, handle, static_cast<uint64_t>(size.QuadPart),
                                            access);
}

// Opens an ordinary file with a device's unbuffered flags, so its transfers take the sector path.
// `sector_bytes` must suit the disk that holds the file, since Windows refuses unaligned
// unbuffered transfers.
std::unique_ptr<Win32BlockMedium> open_image_as_device(const std::string& path,
                                                       uint32_t sector_bytes, std::string* error) {
  const HANDLE handle = CreateFileW(wide_text(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
  LARGE_INTEGER size;
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) {
    *error = path + ": " + last_error_text();
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return nullptr;
  }
  Win32BlockMedium::Access access;
  access.sector_bytes = sector_bytes;
  access.handle_writes = true;
  return std::make_unique<Win32BlockMedium>(path, handle, static_cast<uint64_t>(size.QuadPart),
                                            access);
}

// Opens for reading only, and a null result is the only sign of failure: the device's error text
// is dropped. Sharing deletion lets others rename or remove the image while it is in use.
std::unique_ptr<BlockMedium> open_cd_medium(const std::string& path) {
  if (is_device_path(path)) {
    std::string ignored;
    return open_device(path, true, &ignored);
  }
  const HANDLE handle = CreateFileW(wide_text(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  // Something other than a disk file, or one whose size cannot be told, still gives a medium, but
  // with a size of 0.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) size.QuadPart = 0;
  Win32BlockMedium::Access access;
  access.read_only = true;
  return std::make_unique<Win32BlockMedium>(path, handle, static_cast<uint64_t>(size.QuadPart),
                                            access);
}

// The home has no reader of its own to check an ISO image with: the core's
// reader is the one check.
bool home_accepts_iso_image(const std::string&) { return true; }

}  // namespace host
