#pragma once
// Writing files from the test's own DOS programs (INT 21h 3Ch, 3Dh, 40h,
// 42h, 3Eh).
#include <stdint.h>

#include "platform/dos/dos_call.h"

namespace dos_test {

// A handle for writing `path` at its end, a new file when there is none;
// -1 when DOS refuses.
inline int32_t open_for_append(const char* path) {
  dos::Registers r;
  r.ax = 0x3D01;  // open for writing
  r.dx = dos::offset_of(path);
  if (dos::dos_function(r)) {
    r = dos::Registers{};
    r.ax = 0x3C00;  // create
    r.dx = dos::offset_of(path);
    if (dos::dos_function(r)) return -1;
    return r.ax;
  }
  const uint16_t handle = r.ax;
  r = dos::Registers{};
  r.ax = 0x4202;  // move to the end
  r.bx = handle;
  dos::dos_function(r);
  return handle;
}

inline int32_t create_file(const char* path) {
  dos::Registers r;
  r.ax = 0x3C00;
  r.dx = dos::offset_of(path);
  if (dos::dos_function(r)) return -1;
  return r.ax;
}

inline void write_file(uint16_t handle, const void* bytes, uint16_t count) {
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = dos::offset_of(bytes);
  dos::dos_function(r);
}

inline void close_file(uint16_t handle) {
  dos::Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  dos::dos_function(r);
}

}  // namespace dos_test
