#pragma once
// The calls only a device takes (a real diskette as \\.\A:, a USB drive as
// \\.\E: or \\?\Volume{...}): its size, whether it is write-protected, and
// the volume's lock. Kept apart and small: they cannot be tried on an image
// file, nor under an emulation of Windows.
#include <windows.h>

#include <cstdint>
#include <string>

namespace host {

// Whether `path` names a device rather than a file: \\.\NAME or \\?\NAME
// with no folder after NAME.
bool is_device_path(const std::string& path);

struct DeviceFacts {
  uint64_t bytes = 0;
  uint32_t sector_bytes = 512;
  bool write_protected = false;
};

// What the device open on `device` is; false, with the Windows error in
// `*error`, when it cannot tell (no diskette in the drive).
bool device_facts(HANDLE device, DeviceFacts* facts, DWORD* error);

// Takes the volume for this handle alone and has Windows drop what its file
// system holds of it, so that it reads the diskette anew once it is given
// back. False, with the Windows error, when another program has it open.
bool lock_volume(HANDLE device, DWORD* error);
void unlock_volume(HANDLE device);

}  // namespace host
