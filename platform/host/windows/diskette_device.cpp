/*
 * Tells device paths from file paths by their text, and asks an open device for its size, sector
 * size and write protection through DeviceIoControl. The volume lock works on the same handle and
 * lasts until unlock_volume() or the closing of the handle.
 */
#include "platform/host/windows/diskette_device.h"

#include <winioctl.h>

namespace host {

// `\\.\A:` passes; `\\.\E:\disk.img` fails on the separator found after the four-character prefix,
// and a bare prefix is too short.
bool is_device_path(const std::string& path) {
  if (path.size() <= 4 || path[0] != '\\' || path[1] != '\\' ||
      (path[2] != '.' && path[2] != '?') || path[3] != '\\')
    return false;
  return path.find_first_of("\\/", 4) == std::string::npos;
}

// The exact length is preferred to the geometry's product, for example 80 cylinders * 2 * 18 * 512
// = 1474560 bytes.
bool device_facts(HANDLE device, DeviceFacts* facts, DWORD* error) {
  DWORD returned = 0;
  DISK_GEOMETRY geometry{};
  const bool has_geometry = DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0,
                                            &geometry, sizeof geometry, &returned, nullptr) != 0;
  GET_LENGTH_INFORMATION length{};
  if (DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                      &returned, nullptr)) {
    facts->bytes = static_cast<uint64_t>(length.Length.QuadPart);
  } else if (has_geometry) {
    // The floppy driver of older Windows knows only the geometry.
    facts->bytes = static_cast<uint64_t>(geometry.Cylinders.QuadPart) * geometry.TracksPerCylinder *
                   geometry.SectorsPerTrack * geometry.BytesPerSector;
  } else {
    *error = GetLastError();
    return false;
  }
  if (has_geometry && geometry.BytesPerSector != 0) facts->sector_bytes = geometry.BytesPerSector;
  // Only ERROR_WRITE_PROTECT counts as protected; a query that fails for another reason leaves
  // this false.
  facts->write_protected = !DeviceIoControl(device, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0,
                                            &returned, nullptr) &&
                           GetLastError() == ERROR_WRITE_PROTECT;
  return true;
}

bool lock_volume(HANDLE device, DWORD* error) {
  DWORD returned = 0;
  if (!DeviceIoControl(device, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    *error = GetLastError();
    return false;
  }
  // Dismounting comes after the lock, and its result does not change the answer.
  DeviceIoControl(device, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
  return true;
}

void unlock_volume(HANDLE device) {
  DWORD returned = 0;
  DeviceIoControl(device, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
}

}  // namespace host
