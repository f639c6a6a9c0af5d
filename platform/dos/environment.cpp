/*
 * Walks the environment block string by string through far reads and compares each name in place,
 * so nothing is copied and the caller gets an offset to read on from.
 */
#include "platform/dos/environment.h"

#include "platform/dos/dos_call.h"

namespace dos {

namespace {

constexpr uint16_t environment_limit_bytes = 32768;

}  // namespace

int32_t environment_value(const char* name) {
  const uint16_t segment = environment_segment();
  if (segment == 0) return -1;  // a program started without an environment
  uint16_t offset = 0;
  while (offset < environment_limit_bytes && far_read_byte(segment, offset) != 0) {
    uint16_t at = offset;
    const char* n = name;
    while (*n != '\0' && far_read_byte(segment, at) == static_cast<uint8_t>(*n)) {
      ++at;
      ++n;
    }
    // The '=' must follow at once: PATH does not match "PATHEXT=...".
    if (*n == '\0' && far_read_byte(segment, at) == '=') return at + 1;
    while (offset < environment_limit_bytes && far_read_byte(segment, offset) != 0) ++offset;
    ++offset;
  }
  return -1;
}

}  // namespace dos
