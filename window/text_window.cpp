// Defining, opening (growing frame, tone, title, shadow), entering and
// closing text windows, and the screen state kept across the run.
#include "window/text_window.h"

#include "platform/drives.h"
#include "platform/speaker.h"

// Draws text windows straight onto the PC text screen and puts back what they covered. A window is
// set up by define_window, opened by open_window, then made the target for text by enter_window.
// Opening copies the whole screen into the window's own record before drawing and closing writes
// that copy back, so nested windows must be closed in the reverse order of opening.
// save_screen_state and restore_screen_state use the same copy for the program's start and end,
// adding cursor, colours and drive. Rows and columns count from 1.
const char* const frame_chars[frame_positions][2] = {
    {"\xBA", "\xB3"},  // left side
    {"\xBA", "\xB3"},  // right side
    {"\xCD", "\xC4"},  // top edge
    {"\xCD", "\xC4"},  // bottom edge
    {"\xC9", "\xDA"},  // top-left corner
    {"\xBB", "\xBF"},  // top-right corner
    {"\xC8", "\xC0"},  // bottom-left corner
    {"\xBC", "\xD9"},  // bottom-right corner
};

namespace {

constexpr uint16_t colour_segment = 0xB800;
constexpr uint16_t monochrome_segment = 0xB000;
constexpr int16_t monochrome_mode = 7;
constexpr int16_t shadow_colour = 8;  // dark grey on black
constexpr int16_t first_frequency_hz = 400;
constexpr int16_t frequency_step_hz = 4;

FarAddress video_address() {
  return FarAddress{video_mode() == monochrome_mode ? monochrome_segment : colour_segment, 0};
}

// Takes the whole screen, not just the window's rectangle, so the shadow outside the frame is
// covered too.
void copy_screen_in(TextWindow* window) {
  for (uint16_t i = 0; i < screen_cells; ++i)
    window->saved_cells[i] = read_video_cell(window->video, i);
}

void copy_screen_out(const TextWindow* window) {
  for (uint16_t i = 0; i < screen_cells; ++i)
    write_video_cell(window->video, i, window->saved_cells[i]);
}

void draw_frame_char(const TextWindow* window, FramePosition position, int16_t row,
                     int16_t column) {
  set_text_position(row, column);
  // Column 0 of the table holds the double-line characters and column 1 the single-line ones. The
  // position is the row index, so the table must stay in the order of FramePosition.
  write_text(frame_chars[position][window->frame_style != 0 ? 0 : 1]);
}

// The rising tone between frames: reprogramming the timer, no waiting.
struct Tone {
  // The step loop counts from 1, so one fewer step than this is sounded per frame.
  int16_t steps_per_frame;
  uint8_t gate_before;
  uint8_t speaker_on;
  int16_t frequency_hz;
};

Tone start_tone(const TextWindow* window) {
  Tone tone{};
  // A window narrower than the tone was made for still opens: its half
  // width counts as 1 rather than dividing by zero.
  int16_t half_width = static_cast<int16_t>((window->right - window->left) / 2);
  if (half_width < 1) half_width = 1;
  // Wider windows take more frames to grow, so each gets fewer steps and the tone lasts about as
  // long. Columns 10 to 50 give a half width of 20 and 20 here, thus 19 steps in each of 7 frames:
  // 133 steps, from 400 Hz up to 928 Hz.
  tone.steps_per_frame = static_cast<int16_t>(400 / half_width);
  // Sets timer channel 2 to a square wave whose divisor arrives as low byte, then high byte;
  // sound_tone_steps writes it in that order.
  write_port(timer_mode_port, 0xB6);
  tone.gate_before = read_port(speaker_gate_port);
  // Sets the two low bits, timer gate and speaker data, and keeps the other six as they were read.
  tone.speaker_on = static_cast<uint8_t>((read_port(speaker_gate_port) & 0xFC) + 3);
  tone.frequency_hz = first_frequency_hz;
  return tone;
}

void sound_tone_steps(Tone* tone) {
  for (int16_t step = 1; step < tone->steps_per_frame; ++step) {
    const uint16_t divisor =
        static_cast<uint16_t>(timer_clock_hz / static_cast<uint32_t>(tone->frequency_hz));
    write_port(timer2_data_port, divisor & 0xFF);
    write_port(timer2_data_port, divisor >> 8);
    write_port(speaker_gate_port, tone->speaker_on);
    tone->frequency_hz = static_cast<int16_t>(tone->frequency_hz + frequency_step_hz);
  }
}

// Sides and edges run through the corner cells, so the corners must be drawn last. The inside is
// then blanked, which wipes the smaller frame drawn before. Body colours are left set.
void draw_frame(const TextWindow* window, int16_t top, int16_t left, int16_t bottom,
                int16_t right) {
  set_text_colour(window->frame_fg);
  set_background_colour(window->frame_bg);
  for (int16_t row = top; row <= bottom; ++row) {
    draw_frame_char(window, frame_left_side, row, left);
    draw_frame_char(window, frame_right_side, row, right);
  }
  for (int16_t column = left; column <= right; ++column) {
    draw_frame_char(window, frame_top_edge, top, column);
    draw_frame_char(window, frame_bottom_edge, bottom, column);
  }
  draw_frame_char(window, frame_top_left, top, left);
  draw_frame_char(window, frame_top_right, top, right);
  draw_frame_char(window, frame_bottom_left, bottom, left);
  draw_frame_char(window, frame_bottom_right, bottom, right);

  set_text_colour(window->body_fg);
  set_background_colour(window->body_bg);
  // At most 78 blanks on an 80-column screen; the limit also keeps a
  // layout wider than the screen inside the buffer.
  char blanks[screen_columns];
  int16_t count = static_cast<int16_t>(right - left - 1);
  if (count < 0) count = 0;
  if (count > screen_columns - 2) count = screen_columns - 2;
  for (int16_t i = 0; i < count; ++i) blanks[i] = ' ';
  blanks[count] = '\0';
  for (int16_t row = static_cast<int16_t>(top + 1); row < bottom; ++row) {
    set_text_position(row, static_cast<int16_t>(left + 1));
    write_text(blanks);
  }
}

// Rewrites one cell in the shadow colours, keeping its character. Cells off
// the screen are left out: the shadow is cut at the screen's edge.
void shade_cell(int16_t row, int16_t column) {
  if (row > screen_rows || column > screen_columns) return;
  set_text_position(row, column);
  // The low byte of the cell is its character; the old colours in the high byte are dropped for
  // those draw_shadow has set.
  const char character[2] = {static_cast<char>(read_cell_at_cursor() & 0xFF), '\0'};
  write_text(character);
}

// The shadow lies one row below and one column right of the frame, starting two columns in and one
// row down. The corner cell is shaded twice, which changes nothing as its character is kept.
void draw_shadow(const TextWindow* window) {
  set_text_colour(shadow_colour);
  set_background_colour(0);
  for (int16_t column = static_cast<int16_t>(window->left + 2); column <= window->right + 1;
       ++column)
    shade_cell(static_cast<int16_t>(window->bottom + 1), column);
  for (int16_t row = static_cast<int16_t>(window->top + 1); row <= window->bottom + 1; ++row)
    shade_cell(row, static_cast<int16_t>(window->right + 1));
}

}  // namespace

void define_window(int16_t top, int16_t left, int16_t bottom, int16_t right, const char* title,
                   int16_t tone, int16_t shadow, int16_t frame_style, int16_t title_fg,
                   int16_t title_bg, int16_t frame_fg, int16_t frame_bg, int16_t body_fg,
                   int16_t body_bg, TextWindow* window) {
  window->top = static_cast<uint8_t>(top);
  window->left = static_cast<uint8_t>(left);
  window->bottom = static_cast<uint8_t>(bottom);
  window->right = static_cast<uint8_t>(right);
  // A longer title is cut to what the field holds.
  int16_t length = 0;
  while (length < title_size - 1 && title[length] != '\0') {
    window->title[length] = title[length];
    ++length;
  }
  window->title[length] = '\0';
  window->tone = static_cast<int8_t>(tone);
  window->shadow = static_cast<int8_t>(shadow);
  window->frame_style = static_cast<int8_t>(frame_style);
  window->title_fg = static_cast<int8_t>(title_fg);
  window->title_bg = static_cast<int8_t>(title_bg);
  window->frame_fg = static_cast<int8_t>(frame_fg);
  window->frame_bg = static_cast<int8_t>(frame_bg);
  window->body_fg = static_cast<int8_t>(body_fg);
  window->body_bg = static_cast<int8_t>(body_bg);
  // Marks the record closed without restoring anything, so redefining an open window would lose
  // the way back to the screen under it.
  window->is_open = 0;
  // The segment is chosen here once; a later switch between monochrome and colour modes is not
  // noticed.
  window->video = video_address();
}

void save_screen_state(ScreenState* state) {
  const TextPosition position = get_text_position();
  state->text_row = position.row;
  state->text_column = position.column;
  // Marked open though no window is drawn, because close_window ignores a record that is not open.
  state->saved_screen.is_open = 1;
  state->saved_screen.video = video_address();
  copy_screen_in(&state->saved_screen);
  state->text_colour = get_text_colour();
  state->background_colour = get_background_colour();
  state->drive = current_drive();
}

int16_t open_window(TextWindow* window) {
  // A second opening would overwrite the saved screen with one that already shows the window.
  if (window->is_open != 0) return 1;
  window->is_open = 1;
  use_full_screen();
  copy_screen_in(window);
  const int16_t text_colour = get_text_colour();
  const int32_t background_colour = get_background_colour();

  Tone tone{};
  if (window->tone != 0) tone = start_tone(window);

  const int16_t centre_row = static_cast<int16_t>((window->bottom - window->top) / 2 + window->top);
  const int16_t centre_column =
      static_cast<int16_t>((window->right - window->left) / 2 + window->left);
  int16_t top = centre_row, bottom = centre_row;
  int16_t left = centre_column, right = centre_column;
  bool rows_done = false, columns_done = false;
  int16_t k = 0;
  // The frame grows from the centre by one row and three columns a side until both directions
  // reach their limits. With rows 5 to 15 and columns 10 to 50, the rows finish at k = 5; the
  // columns reach 12 to 48 at k = 6, and at k = 7 left would be 9, so they snap to 10 and 50.
  // Snapping also absorbs the odd cell of an uneven size.
  while (!rows_done || !columns_done) {
    ++k;
    if (!rows_done) {
      --top;
      bottom = static_cast<int16_t>(top + 2 * k);
      if (top <= window->top) {
        top = window->top;
        bottom = window->bottom;
        rows_done = true;
      }
    }
    if (!columns_done) {
      left = static_cast<int16_t>(left - 3);
      right = static_cast<int16_t>(left + 6 * k);
      if (left <= window->left) {
        left = window->left;
        right = window->right;
        columns_done = true;
      }
    }
    draw_frame(window, top, left, bottom, right);
    if (window->tone != 0) sound_tone_steps(&tone);
  }
  // The timer keeps sounding by itself until the gate byte is put back.
  if (window->tone != 0) write_port(speaker_gate_port, tone.gate_before);

  // The title goes over the finished top edge, since every draw_frame call rewrites that row.
  set_text_colour(window->title_fg);
  set_background_colour(window->title_bg);
  set_text_position(window->top, static_cast<int16_t>(window->left + 2));
  write_text(window->title);

  if (window->shadow != 0) draw_shadow(window);

  set_background_colour(background_colour);
  set_text_colour(text_colour);
  return 0;
}

// Limits text to the inside of the frame: a window of rows 5 to 15 and columns 10 to 50 gives 6 to
// 14 and 11 to 49. Needed after open_window, which leaves the full screen as text area and the
// earlier colours set.
void enter_window(const TextWindow* window) {
  set_text_window(static_cast<int16_t>(window->top + 1), static_cast<int16_t>(window->left + 1),
                  static_cast<int16_t>(window->bottom - 1),
                  static_cast<int16_t>(window->right - 1));
  set_text_colour(window->body_fg);
  set_background_colour(window->body_bg);
}

void use_full_screen() { set_text_window(1, 1, screen_rows, screen_columns); }

// Only the cells come back; text area, colours and cursor are left to the caller.
void close_window(TextWindow* window) {
  if (window->is_open == 0) return;
  copy_screen_out(window);
  window->is_open = 0;
}

// The cells are written back on the first call only, as closing clears the mark; the other
// settings are applied on each call.
void restore_screen_state(ScreenState* state) {
  use_full_screen();
  close_window(&state->saved_screen);
  set_text_colour(state->text_colour);
  set_background_colour(state->background_colour);
  set_text_position(state->text_row, state->text_column);
  select_drive(state->drive);
}
