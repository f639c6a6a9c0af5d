// Windows' files as the machine meets them outside its media: through
// std::filesystem (../std_filesystem/), but for the devices it cannot see
// (\\.\A:), found by their identity; new image files made with CREATE_NEW.
#include <windows.h>

#include "platform/host/media/medium_identity.h"
#include "platform/host/std_filesystem/std_host_files.h"
#include "platform/host/windows/diskette_device.h"
#include "platform/host/windows/wide_text.h"

namespace host {

HostFileStatus host_file_status(const std::string& path) {
  if (!is_device_path(path)) return std_host_file_status(path);
  if (!medium_identity(path).empty()) return {HostFileKind::device, 0, ""};
  return {HostFileKind::unreadable, 0, last_error_text()};
}

bool create_host_file(const std::string& path, uint64_t size_bytes, std::string* error) {
  // CREATE_NEW: made here, never a file that exists.
  const HANDLE file = CreateFileW(wide_text(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = path + ": cannot create: " + last_error_text();
    return false;
  }
  LARGE_INTEGER size;
  size.QuadPart = static_cast<LONGLONG>(size_bytes);
  const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  const std::string sizing_error = sized ? "" : last_error_text();
  CloseHandle(file);
  if (sized) return true;
  *error = path + ": cannot write: " + sizing_error;
  DeleteFileW(wide_text(path).c_str());
  return false;
}

void remove_host_file(const std::string& path) { DeleteFileW(wide_text(path).c_str()); }

}  // namespace host
