#include "platform/host/media/medium_identity.h"

#include <windows.h>

#include "platform/host/windows/diskette_device.h"
#include "platform/host/windows/wide_text.h"

namespace host {

namespace {

// A drive letter's device as its volume (\\?\Volume{...}\), so that \\.\A:
// and the volume's own name are one medium; "" when it has none.
std::wstring volume_of(const std::wstring& device) {
  std::wstring name = device.substr(4);  // after \\.\ or \\?\ .
  if (name.size() == 2 && name[1] == L':') {
    wchar_t volume[MAX_PATH];
    if (GetVolumeNameForVolumeMountPointW((name + L"\\").c_str(), volume, MAX_PATH)) return volume;
    return L"";
  }
  if (name.rfind(L"Volume{", 0) == 0) return L"\\\\?\\" + name + L"\\";
  return L"";
}

}  // namespace

std::string medium_identity(const std::string& path) {
  if (is_device_path(path)) {
    const std::wstring device = wide_text(path);
    // Opened for no access, which reads nothing of a diskette in it.
    const HANDLE opened = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return "";
    CloseHandle(opened);
    const std::wstring volume = volume_of(device);
    // Else a device that is no volume (a physical drive) by its name.
    std::wstring name = volume.empty() ? device.substr(4) : volume;
    CharUpperW(name.data());
    return (volume.empty() ? "device " : "volume ") + utf8_text(name);
  }
  const HANDLE file = CreateFileW(wide_text(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return "";
  return "file " + std::to_string(information.dwVolumeSerialNumber) + ":" +
         std::to_string(uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow);
}

}  // namespace host
