#pragma once
// Framed text windows on the 80 x 25 screen. Every window keeps a copy of the
// whole screen from the moment it opened, so windows stack without a list:
// closing one puts back that screen, removing every window opened after it.
#include <stdint.h>

#include "platform/screen.h"

constexpr int16_t title_size = 30;  // 29 characters and the terminator

struct TextWindow {
  uint8_t top;     // screen row of the frame's top edge
  uint8_t left;    // screen column of the frame's left edge
  uint8_t bottom;  // screen row of the frame's bottom edge
  uint8_t right;   // screen column of the frame's right edge
  char title[title_size];
  int8_t tone;         // nonzero: a rising tone while the window opens
  int8_t shadow;       // nonzero: a drop shadow
  int8_t frame_style;  // nonzero: double-line frame, zero: single-line
  int8_t title_fg;
  int8_t title_bg;
  int8_t frame_fg;
  int8_t frame_bg;
  int8_t body_fg;
  int8_t body_bg;
  FarAddress video;                    // B000h:0 in video mode 7, else B800h:0
  uint16_t saved_cells[screen_cells];  // the whole screen as it was at opening
  uint8_t is_open;
};

// What the program saves at start and puts back at the end. Of saved_screen
// only video, saved_cells and is_open are used.
struct ScreenState {
  TextWindow saved_screen;
  int16_t text_row;
  int16_t text_column;
  int16_t text_colour;
  int32_t background_colour;
  int16_t drive;
};

enum FramePosition : uint8_t {
  frame_left_side,
  frame_right_side,
  frame_top_edge,
  frame_bottom_edge,
  frame_top_left,
  frame_top_right,
  frame_bottom_left,
  frame_bottom_right,
  frame_positions
};

// One-character texts in code page 437, by position, then style: the
// double-line entry first.
extern const char* const frame_chars[frame_positions][2];

void define_window(int16_t top, int16_t left, int16_t bottom, int16_t right, const char* title,
                   int16_t tone, int16_t shadow, int16_t frame_style, int16_t title_fg,
                   int16_t title_bg, int16_t frame_fg, int16_t frame_bg, int16_t body_fg,
                   int16_t body_bg, TextWindow* window);
void save_screen_state(ScreenState* state);
// 0 when the window was opened, 1 when it was already open.
int16_t open_window(TextWindow* window);
void enter_window(const TextWindow* window);
void use_full_screen();
void close_window(TextWindow* window);
void restore_screen_state(ScreenState* state);
