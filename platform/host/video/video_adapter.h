#pragma once
// The hosted PC's video adapter: 2,000 cells of text-mode video memory for
// display page 0, the hardware cursor, and the BIOS teletype output that DOS
// uses for its console.
#include <array>
#include <cstdint>

#include "platform/host/machine/home.h"

namespace host {

enum class AdapterKind { colour, monochrome };

class VideoAdapter {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int cells = rows * columns;
  static constexpr uint16_t blank = 0x0720;  // a space, light grey on black
  static_assert(rows == ScreenFrame::rows && columns == ScreenFrame::columns);

  explicit VideoAdapter(AdapterKind kind);

  AdapterKind kind() const { return kind_; }
  // Video mode as INT 10h function 0Fh reports it: 3 colour text, 7 monochrome.
  int mode() const { return kind_ == AdapterKind::monochrome ? 7 : 3; }
  // Where the cells lie in the PC's memory map.
  uint16_t segment() const { return kind_ == AdapterKind::monochrome ? 0xB000 : 0xB800; }

  uint16_t cell(int index) const { return cells_[index]; }
  void set_cell(int index, uint16_t value) { cells_[index] = value; }
  const std::array<uint16_t, cells>& all_cells() const { return cells_; }

  // 0-based screen position of the hardware cursor.
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_cursor(int row, int column);
  uint16_t cell_at_cursor() const { return cells_[cursor_row_ * columns + cursor_column_]; }
  // The screen as it now is, under `status`, for a display.
  ScreenFrame frame(StatusLine status) const {
    return {cells_, cursor_row_, cursor_column_, std::move(status)};
  }

  // INT 10h function 0Eh: bell, backspace, line feed and carriage return act;
  // every other byte is placed at the cursor keeping that cell's attribute.
  // The last row scrolls the whole screen.
  void teletype(uint8_t byte);

 private:
  void line_feed();

  AdapterKind kind_;
  std::array<uint16_t, cells> cells_;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace host
