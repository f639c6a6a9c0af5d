#pragma once
// Small readings of what a renderer sends, for the renderer's tests.
#include <cstdint>
#include <string_view>

#include "platform/host/vt/terminal_renderer.h"

namespace test_support {

// CSI sequences in `bytes` that end with `final_byte`.
inline int count_sequences(std::string_view bytes, char final_byte) {
  int count = 0;
  for (size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    if (end < bytes.size() && bytes[end] == final_byte) ++count;
  }
  return count;
}

// A screen of one cell everywhere.
inline host::ScreenImage filled(uint16_t cell) {
  host::ScreenImage image;
  image.cells.fill(cell);
  return image;
}

}  // namespace test_support
