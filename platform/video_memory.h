#pragma once
// What the text-screen library needs of the video hardware: the cells of
// display page 0 and the hardware cursor. Each PC supplies these; the
// library itself (text_screen.cpp) is shared.
#include <stdint.h>

#include "platform/screen.h"

// Cell `index` (row * 80 + column, from 0) of display page 0.
uint16_t video_memory_cell(uint16_t index);
void set_video_memory_cell(uint16_t index, uint16_t cell);
// Screen coordinates, from 1.
void set_hardware_cursor(int16_t row, int16_t column);
TextPosition hardware_cursor();

// Sets up the library's state before the program runs: the whole screen as
// the text window, the text position at the hardware cursor, light grey on
// black. Changes nothing on the screen.
void start_text_screen();
