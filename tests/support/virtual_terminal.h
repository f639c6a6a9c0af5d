#pragma once
// A small in-memory terminal for tests: it interprets the bytes a program
// sends to a modern terminal and keeps the glyphs, their looks and the cursor,
// so a test can check what a person would see. It understands UTF-8 text, CR,
// LF, BS, CUP, the cursor moves CUU CUD CUF CUB CHA VPA, ED, EL, ECH, REP
// right after a character or another REP, SGR (0 1 4 5
// 7 22 24 25 27 30-39 40-49 90-97 100-107 38;2 48;2 38;5 48;5), DECSET and
// DECRST 25, 1049 and 2026, the DEC line-drawing set as G0 or G1 (ESC ( 0,
// ESC ) 0, ESC ( B, SO, SI), and wraps at the last column as real terminals
// do: a glyph written there leaves the cursor on it until the next glyph.
// Whatever else arrives is listed in problems() instead of being guessed at,
// and so is a move that terminals make differently while they wait to wrap
// (BS, CUU, CUD, CUF, CUB, VPA).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The SGR state a glyph was written with. A colour is 24-bit or a palette
// entry (SGR 30-37 are 0-7, 90-97 are 8-15, 38;5;N is N); with neither it is
// the terminal's default. Reverse is kept as sent, not applied to the colours.
struct Pen {
  std::optional<Rgb> foreground, background;
  std::optional<int> foreground_entry, background_entry;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Pen&) const = default;
};

struct Cell {
  std::string glyph = " ";  // one character, UTF-8
  Pen pen;
  bool operator==(const Cell&) const = default;
};

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);

  void feed(std::string_view bytes);
  // Keeps what fits of both screens, as a terminal window being resized.
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const Cell& cell(int row, int column) const;  // 0-based
  // The row's glyphs, trailing spaces removed.
  std::string row_text(int row) const;

  int cursor_row() const { return cursor_row_; }  // 0-based
  int cursor_column() const { return cursor_column_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen() const { return alternate_; }
  bool synchronized_output() const { return synchronized_; }
  // Whether text now shows in the DEC line-drawing set.
  bool line_drawing() const { return line_drawing_[shifted_]; }
  // Lines scrolled off the top since the start.
  int scrolled_lines() const { return scrolled_lines_; }
  // Bytes and sequences this terminal did not understand.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  using Screen = std::vector<Cell>;
  Screen& screen() { return alternate_ ? alternate_screen_ : main_screen_; }
  const Screen& screen() const { return alternate_ ? alternate_screen_ : main_screen_; }

  void feed_byte(unsigned char byte);
  void print(const std::string& glyph);
  void control(unsigned char byte);
  void escape_sequence(unsigned char final_byte);
  void move_cursor(unsigned char final_byte, int count);  // CUU CUD CUF CUB VPA
  void select_graphic_rendition(const std::vector<int>& parameters);
  void set_mode(int mode, bool on);
  void set_colour(bool foreground, std::optional<Rgb> colour, std::optional<int> entry);
  void erase(int first, int end);  // cells [first, end) of the screen
  void line_feed();
  void problem(std::string what);

  int rows_, columns_;
  Screen main_screen_, alternate_screen_;
  bool alternate_ = false;
  int cursor_row_ = 0, cursor_column_ = 0;
  int saved_row_ = 0, saved_column_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  bool synchronized_ = false;
  Pen pen_;
  int scrolled_lines_ = 0;
  std::optional<std::string> repeatable_;  // the glyph REP writes again, right after it
  std::vector<std::string> problems_;

  // G0 and G1: true when the DEC line-drawing set; SO shifts to G1.
  bool line_drawing_[2] = {false, false};
  int shifted_ = 0;
  int designating_ = 0;  // the set an ESC ( or ESC ) names

  enum class State { ground, escape, designate, csi, utf8 } state_ = State::ground;
  std::string sequence_;  // the parameter and intermediate bytes of a CSI
  std::string utf8_;      // the bytes of an unfinished character
  size_t utf8_length_ = 0;
};

}  // namespace test_support
