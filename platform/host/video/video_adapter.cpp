/*
 * Holds the cursor within the 25 x 80 grid through every move here, since teletype and
 * cell_at_cursor index cells_ without a check.
 */
#include "platform/host/video/video_adapter.h"

#include <algorithm>

namespace host {

VideoAdapter::VideoAdapter(AdapterKind kind) : kind_(kind) { cells_.fill(blank); }

void VideoAdapter::set_cursor(int row, int column) {
  cursor_row_ = std::clamp(row, 0, rows - 1);
  cursor_column_ = std::clamp(column, 0, columns - 1);
}

void VideoAdapter::line_feed() {
  if (cursor_row_ < rows - 1) {
    ++cursor_row_;
    return;
  }
  // The new bottom row takes the attribute of the cell at the cursor.
  const uint16_t fill = static_cast<uint16_t>((cell_at_cursor() & 0xFF00) | ' ');
  // Copying forwards is sound for this overlap because the destination starts before the source.
  // The top row is lost.
  std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns, cells_.end(), fill);
}

void VideoAdapter::teletype(uint8_t byte) {
  switch (byte) {
    case 0x07: return;
    case 0x08:
      if (cursor_column_ > 0) --cursor_column_;
      return;
    case 0x0A: line_feed(); return;
    case 0x0D: cursor_column_ = 0; return;
    default: {
      uint16_t& target = cells_[cursor_row_ * columns + cursor_column_];
      target = static_cast<uint16_t>((target & 0xFF00) | byte);
      // Wraps at once after column 79, so a character in the screen's last cell scrolls it
      // immediately.
      if (++cursor_column_ == columns) {
        cursor_column_ = 0;
        line_feed();
      }
    }
  }
}

}  // namespace host
