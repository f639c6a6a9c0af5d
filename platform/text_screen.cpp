// The text-screen library: one text window, a text position inside it and the
// current attribute, over the video memory of video_memory.h.
#include "platform/video_memory.h"

namespace {

// Keeps one text window's state and turns text into cells of video memory. Window edges are
// absolute screen coordinates from 1, while the text position counts from 1 inside the window, so
// output adds the two and subtracts 1. Colours are kept as set and folded into the attribute byte
// on each change. start_text_screen resets this state and adopts the hardware cursor's position,
// so it has to come before the other calls.
struct TextScreen {
  int16_t top = 1, left = 1, bottom = screen_rows, right = screen_columns;
  int16_t row = 1, column = 1;  // inside the window, from 1
  int16_t text_colour = 7;
  int32_t background_colour = 0;
  uint8_t attribute = 0x07;
};

TextScreen screen;

int16_t height() { return static_cast<int16_t>(screen.bottom - screen.top + 1); }
int16_t width() { return static_cast<int16_t>(screen.right - screen.left + 1); }

// Screen row 2, column 1 gives (2 - 1) * 80 + 0 = 80, the first cell of the second row.
uint16_t cell_index(int16_t screen_row, int16_t screen_column) {
  return static_cast<uint16_t>((screen_row - 1) * screen_columns + (screen_column - 1));
}

uint16_t blank_cell() { return static_cast<uint16_t>((screen.attribute << 8) | ' '); }

// Bits 0-3 take the text colour, bits 4-6 the background, and the text colour's 16 moves up to bit
// 7, the blink bit: colour 20 on background 1 gives 04h + 80h + 10h = 94h.
void update_attribute() {
  screen.attribute =
      static_cast<uint8_t>((screen.text_colour & 0x0F) | ((screen.text_colour & 0x10) << 3) |
                           (screen.background_colour << 4));
}

void follow_with_cursor() {
  set_hardware_cursor(static_cast<int16_t>(screen.top + screen.row - 1),
                      static_cast<int16_t>(screen.left + screen.column - 1));
}

int16_t limit(int16_t value, int16_t low, int16_t high) {
  return value < low ? low : (value > high ? high : value);
}

// Scrolls the window's rectangle up one row; cells outside it stay.
void scroll_window_up() {
  // Going from the top down reads each row before it is overwritten. A window of one row skips
  // this loop and is only blanked below.
  for (int16_t r = screen.top; r < screen.bottom; ++r)
    for (int16_t c = screen.left; c <= screen.right; ++c)
      set_video_memory_cell(cell_index(r, c),
                            video_memory_cell(cell_index(static_cast<int16_t>(r + 1), c)));
  for (int16_t c = screen.left; c <= screen.right; ++c)
    set_video_memory_cell(cell_index(screen.bottom, c), blank_cell());
}

// On the window's last row the position stays there and the text moves up instead.
void line_feed() {
  screen.column = 1;
  if (screen.row >= height())
    scroll_window_up();
  else
    ++screen.row;
}

}  // namespace

void start_text_screen() {
  screen = TextScreen{};
  const TextPosition cursor = hardware_cursor();
  screen.row = limit(cursor.row, 1, screen_rows);
  screen.column = limit(cursor.column, 1, screen_columns);
}

void set_text_window(int16_t first_row, int16_t first_column, int16_t last_row,
                     int16_t last_column) {
  // Bounds may come in either order: rows 20 and 5 become 5 and 20. Swapping before limiting keeps
  // top <= bottom and left <= right, which the loops and sizes rely on.
  if (first_row > last_row) {
    const int16_t swap = first_row;
    first_row = last_row;
    last_row = swap;
  }
  if (first_column > last_column) {
    const int16_t swap = first_column;
    first_column = last_column;
    last_column = swap;
  }
  screen.top = limit(first_row, 1, screen_rows);
  screen.bottom = limit(last_row, 1, screen_rows);
  screen.left = limit(first_column, 1, screen_columns);
  screen.right = limit(last_column, 1, screen_columns);
  screen.row = 1;
  screen.column = 1;
  follow_with_cursor();
}

void set_text_position(int16_t row, int16_t column) {
  screen.row = limit(row, 1, height());
  screen.column = limit(column, 1, width());
  follow_with_cursor();
}

TextPosition get_text_position() {
  // Reading the position also moves the hardware cursor to it.
  follow_with_cursor();
  return TextPosition{screen.row, screen.column};
}

void write_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (byte == '\n') {
      line_feed();
    } else if (byte == '\r') {
      screen.column = 1;
    } else {
      set_video_memory_cell(cell_index(static_cast<int16_t>(screen.top + screen.row - 1),
                                       static_cast<int16_t>(screen.left + screen.column - 1)),
                            static_cast<uint16_t>((screen.attribute << 8) | byte));
      // The wrap comes as soon as the last column is filled, so a character in the bottom right
      // cell scrolls at once, and a newline after an exactly full row leaves an empty row.
      if (screen.column >= width())
        line_feed();
      else
        ++screen.column;
    }
  }
  follow_with_cursor();
}

void clear_text_window() {
  for (int16_t r = screen.top; r <= screen.bottom; ++r)
    for (int16_t c = screen.left; c <= screen.right; ++c)
      set_video_memory_cell(cell_index(r, c), blank_cell());
  screen.row = 1;
  screen.column = 1;
  follow_with_cursor();
}

void set_text_colour(int16_t colour) {
  // Colours outside 0 to 31 become 15. Cells already on the screen keep their attribute.
  screen.text_colour = (colour < 0 || colour > 31) ? int16_t{15} : colour;
  update_attribute();
}

int16_t get_text_colour() { return screen.text_colour; }

void set_background_colour(int32_t colour) {
  // Three bits are kept, so 9 becomes 1 and bit 7 of the attribute is left to blinking.
  screen.background_colour = colour & 7;
  update_attribute();
}

int32_t get_background_colour() { return screen.background_colour; }
