// The DOS drive and directory services on the real PC: INT 21h functions
// 0Eh, 19h, 3Bh, 39h and 47h.
#include "platform/drives.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/dos_errors.h"

namespace {

constexpr int16_t last_drive = 26;  // Z:

// Functions 3Bh and 39h: DS:DX the path.
int16_t path_function(uint16_t function, const char* path) {
  dos::Registers r;
  r.ax = static_cast<uint16_t>(function << 8);
  r.dx = dos::offset_of(path);
  if (dos::dos_function(r)) return dos::fail_with(r.ax);
  return 0;
}

}  // namespace

int16_t select_drive(int16_t drive) {
  // Only DL reaches DOS: a number beyond Z: must not select another drive.
  if (drive >= 1 && drive <= last_drive) {
    dos::Registers r;
    r.ax = 0x0E00;
    r.dx = static_cast<uint16_t>(drive - 1);
    dos::dos_function(r);
  }
  return current_drive() == drive ? 0 : -1;
}

int16_t current_drive() {
  dos::Registers r;
  r.ax = 0x1900;
  dos::dos_function(r);
  return static_cast<int16_t>((r.ax & 0xFF) + 1);
}

int16_t change_directory(const char* path) { return path_function(0x3B, path); }

int16_t make_directory(const char* path) { return path_function(0x39, path); }

char* current_directory(char* buffer, int16_t limit) {
  char path[64];  // what function 47h writes at most: the path without "L:\"
  dos::Registers r;
  r.ax = 0x4700;
  r.dx = 0;  // the current drive
  r.si = dos::offset_of(path);
  if (dos::dos_function(r)) {
    error_number = EACCES;
    return nullptr;
  }
  int16_t length = 0;
  while (path[length] != '\0') ++length;
  if (limit < 0 || length + 4 > limit) {
    error_number = ERANGE;
    return nullptr;
  }
  buffer[0] = static_cast<char>('A' + current_drive() - 1);
  buffer[1] = ':';
  buffer[2] = '\\';
  for (int16_t i = 0; i <= length; ++i) buffer[3 + i] = path[i];
  return buffer;
}
