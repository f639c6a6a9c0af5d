/*
 * Applies one of ten kinds of random change, picked with equal weight, directly to the caller's
 * screen image or status line. Every draw comes from the caller's generator, so a seed and a
 * starting screen determine the whole series of changes, and adding or reordering a draw alters
 * all later steps of that seed. Cells are indexed as row * 80 + column over 25 rows, with the
 * attribute in the high byte and the character in the low one.
 */
#include "vt/screen_changes.h"

#include <algorithm>

namespace test_support {

void change_screen(host::ScreenImage& image, std::string& status, std::mt19937& random) {
  // Gives 0 to n - 1; n must be above 0.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto any_cell = [&] { return static_cast<uint16_t>(random() & 0xFFFF); };
  // A rectangle of the screen: top, left, bottom, right.
  auto any_block = [&](int block[4]) {
    // Both ends are inclusive. A top of 24 leaves pick(1), which is 0, so the block stays on the
    // screen.
    block[0] = pick(25);
    block[1] = pick(80);
    block[2] = block[0] + pick(25 - block[0]);
    block[3] = block[1] + pick(80 - block[1]);
  };
  switch (pick(10)) {
    case 0:
      for (int n = pick(5) + 1; n > 0; --n) image.cells[pick(2000)] = any_cell();
      break;
    case 1: {
      const int start = pick(2000), length = pick(120) + 1;
      const uint16_t attribute = any_cell() & 0xFF00;
      // The run goes on into the next row but is cut at the last cell: 50 cells from 1990 write
      // only 10.
      for (int i = start; i < std::min(2000, start + length); ++i)
        image.cells[i] = attribute | static_cast<uint16_t>(pick(256));
      break;
    }
    case 2: {
      int block[4];
      any_block(block);
      const uint16_t cell = any_cell();
      for (int row = block[0]; row <= block[2]; ++row)
        for (int column = block[1]; column <= block[3]; ++column)
          image.cells[row * 80 + column] = cell;
      break;
    }
    case 3:
      for (uint16_t& cell : image.cells) cell = any_cell();
      break;
    case 4: {
      int block[4];
      any_block(block);
      const uint16_t foreground = static_cast<uint16_t>(pick(16) << 8);
      for (int row = block[0]; row <= block[2]; ++row)
        for (int column = block[1]; column <= block[3]; ++column) {
          uint16_t& cell = image.cells[row * 80 + column];
          // About half the cells become blanks first, as a new foreground may not show on those.
          // The mask then keeps character and background: 0x1F41 with foreground 0x0E00 becomes
          // 0x1E41.
          if (pick(2) == 0) cell = static_cast<uint16_t>(cell & 0xFF00) | 0x20;
          cell = static_cast<uint16_t>((cell & 0xF0FF) | foreground);
        }
      break;
    }
    case 5:
      image.cursor_row = pick(25);
      image.cursor_column = pick(80);
      image.cursor_visible = pick(4) != 0;
      break;
    case 6:
      // Lengths run from 0 to 89, so the line can be empty or wider than the 80 columns.
      status = std::string(static_cast<size_t>(pick(90)), static_cast<char>('A' + pick(26)));
      break;
    case 7:
      image.cells[pick(25) * 80 + 79] = any_cell();
      image.cells[1999] = any_cell();
      break;
    case 8: break;  // nothing changes
    case 9: {       // a window cleared: blanks in one look
      int block[4];
      any_block(block);
      const uint16_t blank = static_cast<uint16_t>((any_cell() & 0xFF00) | 0x20);
      for (int row = block[0]; row <= block[2]; ++row)
        for (int column = block[1]; column <= block[3]; ++column)
          image.cells[row * 80 + column] = blank;
      break;
    }
  }
}

}  // namespace test_support
