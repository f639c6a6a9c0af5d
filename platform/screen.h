#pragma once
// The PC text screen: the video BIOS queries, direct access to the cells of
// video memory, and the text-screen library (text window, text position,
// colours, writing and clearing). Coordinates count from 1.
#include <stdint.h>

constexpr int16_t screen_rows = 25;
constexpr int16_t screen_columns = 80;
constexpr uint16_t screen_cells = 2000;

// A real-mode segment:offset address.
struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

struct TextPosition {
  int16_t row;
  int16_t column;
};

// INT 10h function 0Fh: 7 is the monochrome adapter (cells at B000h).
int16_t video_mode();
// INT 10h function 08h, page 0: attribute in the high byte, character in the low.
uint16_t read_cell_at_cursor();

// One 16-bit cell of video memory, `index` cells from `video`.
uint16_t read_video_cell(FarAddress video, uint16_t index);
void write_video_cell(FarAddress video, uint16_t index, uint16_t cell);

void set_text_window(int16_t first_row, int16_t first_column, int16_t last_row,
                     int16_t last_column);
void set_text_position(int16_t row, int16_t column);
TextPosition get_text_position();
void write_text(const char* text);
void clear_text_window();
void set_text_colour(int16_t colour);
int16_t get_text_colour();
void set_background_colour(int32_t colour);
int32_t get_background_colour();
