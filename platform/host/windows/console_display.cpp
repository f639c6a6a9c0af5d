/*
 * Turns each screen frame into console cells, compares them with shown_, the copy of what was last
 * written, and writes the span of rows that changed. A resize or the notice clears valid_, so the
 * next frame drawn is written whole. A window too small for the screen gets the notice instead,
 * drawn once until the next resize.
 */
#include "platform/host/windows/console_display.h"

#include <algorithm>
#include <vector>

#include "platform/host/windows/console_cells.h"

namespace host {

namespace {

constexpr int rows = VideoAdapter::rows;
constexpr int columns = VideoAdapter::columns;

bool same(const CHAR_INFO& a, const CHAR_INFO& b) {
  return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

// end_row is one past the last row, while the console's rectangle includes its bottom edge: 3 and
// 5 become Top 3, Bottom 4 and a source two rows high.
void write_rows(HANDLE screen, const CHAR_INFO* frame, int first_row, int end_row, int width) {
  SMALL_RECT region{0, static_cast<SHORT>(first_row), static_cast<SHORT>(width - 1),
                    static_cast<SHORT>(end_row - 1)};
  WriteConsoleOutputW(screen, frame + first_row * width,
                      COORD{static_cast<SHORT>(width), static_cast<SHORT>(end_row - first_row)},
                      COORD{0, 0}, &region);
}

}  // namespace

ConsoleDisplay::ConsoleDisplay(ConsoleSession* session, AdapterKind adapter)
    : session_(session), adapter_(adapter) {}

void ConsoleDisplay::present(const ScreenFrame& screen_frame) {
  const StatusLine& status = screen_frame.status;
  if (!active()) return;
  // take_resize() refreshes what size() returns, so it comes first. After a resize neither the
  // screen nor the notice counts as drawn.
  if (session_->take_resize()) {
    valid_ = false;
    notice_shown_ = false;
  }
  const auto [window_rows, window_columns] = session_->size();
  if (window_rows < rows || window_columns < columns) {
    fits_ = false;
    draw_notice(window_rows, window_columns);
    return;
  }
  fits_ = true;
  const HANDLE screen = session_->screen();
  const WORD own = session_->own_attributes();
  // Ticks 0 to 266 show blinking text, 267 to 533 hide it; the comparison below then finds the
  // cells that the phase changed.
  const bool blink_shown = GetTickCount64() / blink_half_period_ms % 2 == 0;
  std::array<CHAR_INFO, cells> frame;
  for (int index = 0; index < VideoAdapter::cells; ++index)
    frame[index] = console_cell(screen_frame.cells[index], adapter_, own, blink_shown);
  // With 26 window rows the status goes to row 25, under the screen; with exactly 25 a warning
  // covers row 24 and any other status is left out.
  const int status_row = window_rows > rows ? rows : status.warning ? rows - 1 : -1;
  if (status_row >= 0) {
    const auto line = status_cells(status.text, own);
    std::copy(line.begin(), line.end(), frame.begin() + status_row * columns);
  }
  const int frame_rows = window_rows > rows ? rows + 1 : rows;
  // The rows from the first changed one to the last, in one write.
  int first = frame_rows, end = 0;
  // Changes in rows 3 and 7 give first 3 and end 8, so the rows between are written too; with no
  // change end stays 0 and nothing is written.
  for (int row = 0; row < frame_rows; ++row)
    for (int column = 0; column < columns; ++column)
      if (!valid_ || !same(frame[row * columns + column], shown_[row * columns + column])) {
        first = std::min(first, row);
        end = row + 1;
        break;
      }
  // This comes before the rows are written, since the fill covers the whole window and would erase
  // them.
  if (!valid_) {
    // Whatever lies beside and below the screen is blank.
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(window_rows * window_columns),
                                COORD{0, 0}, &written);
    FillConsoleOutputAttribute(screen, own, static_cast<DWORD>(window_rows * window_columns),
                               COORD{0, 0}, &written);
  }
  if (first < end) write_rows(screen, frame.data(), first, end, columns);
  shown_ = frame;
  valid_ = true;
  show_cursor(true, screen_frame.cursor_row, screen_frame.cursor_column);
}

void ConsoleDisplay::draw_notice(int window_rows, int window_columns) {
  if (notice_shown_) return;
  notice_shown_ = true;
  valid_ = false;
  const HANDLE screen = session_->screen();
  const WORD own = session_->own_attributes();
  DWORD written = 0;
  const DWORD all = static_cast<DWORD>(std::max(window_rows, 0) * std::max(window_columns, 0));
  FillConsoleOutputCharacterW(screen, L' ', all, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(screen, own, all, COORD{0, 0}, &written);
  const std::vector<std::wstring> lines = small_window_notice(window_columns, window_rows);
  for (int row = 0; row < window_rows && row < static_cast<int>(lines.size()); ++row)
    WriteConsoleOutputCharacterW(screen, lines[row].data(), static_cast<DWORD>(lines[row].size()),
                                 COORD{0, static_cast<SHORT>(row)}, &written);
  show_cursor(false, 0, 0);
}

void ConsoleDisplay::show_cursor(bool visible, int row, int column) {
  const HANDLE screen = session_->screen();
  if (visible != cursor_visible_) {
    // The PC's cursor: two scan lines of eight, a quarter of the cell.
    const CONSOLE_CURSOR_INFO cursor{25, visible};
    SetConsoleCursorInfo(screen, &cursor);
    cursor_visible_ = visible;
  }
  // Hiding the cursor keeps its remembered place; the initial -1 makes the first visible call set
  // it.
  if (visible && (row != cursor_row_ || column != cursor_column_)) {
    SetConsoleCursorPosition(screen, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
    cursor_row_ = row;
    cursor_column_ = column;
  }
}

}  // namespace host
