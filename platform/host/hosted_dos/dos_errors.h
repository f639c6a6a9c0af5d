#pragma once
// DOS error codes (INT 21h, carry set) as the hosted DOS reports them, and
// their translation into the C library's error numbers.
#include <cstdint>

#include "platform/host/media/volume.h"

namespace host::dos_error {

constexpr uint16_t none = 0;
constexpr uint16_t invalid_function = 1;
constexpr uint16_t file_not_found = 2;
constexpr uint16_t path_not_found = 3;
constexpr uint16_t too_many_open_files = 4;
constexpr uint16_t access_denied = 5;
constexpr uint16_t invalid_handle = 6;
constexpr uint16_t insufficient_memory = 8;
constexpr uint16_t bad_environment = 10;
constexpr uint16_t bad_format = 11;
constexpr uint16_t invalid_data = 13;
constexpr uint16_t invalid_drive = 15;
constexpr uint16_t not_same_device = 17;
constexpr uint16_t failed_critical = 0x53;  // "Fail" at the critical-error prompt

// The code a DOS function returns for a file-system failure.
uint16_t from_fs_error(FsError error);
// The error number the C library leaves for a DOS error code; -1 for others.
int16_t to_error_number(uint16_t code);

}  // namespace host::dos_error
