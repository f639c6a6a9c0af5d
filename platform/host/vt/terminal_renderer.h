#pragma once
// Mirrors the PC's 80 x 25 text screen to a modern terminal. The renderer
// remembers what it sent last and sends only the difference: cells that look
// different, attribute changes, the hardware cursor and a status line under
// the screen. The changed cells go out grouped by their look, so each look is
// set once per update; a short gap of unchanged cells in a run's look is
// written over rather than jumped, and the cursor moves by the shortest of
// CUP and the relative moves. Where the terminal has them, REP writes an
// ASCII glyph again and ECH the blanks that end a run.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/vt/cell_style.h"
#include "platform/host/vt/terminal_capabilities.h"

namespace host {

// What the video adapter shows: cells as in video memory (character in the
// low byte, attribute in the high byte) and the hardware cursor.
struct ScreenImage {
  std::array<uint16_t, 2000> cells{};     // row * 80 + column
  int cursor_row = 0, cursor_column = 0;  // 0-based
  bool cursor_visible = true;
  bool operator==(const ScreenImage&) const = default;
};

class TerminalRenderer {
 public:
  explicit TerminalRenderer(Adapter adapter, const TerminalCapabilities& terminal = {});

  // Rows and columns of the terminal; 25 x 80 until told otherwise. A change
  // of size makes the next update redraw everything.
  void set_terminal_size(int rows, int columns);

  // Bytes that bring the terminal from what this renderer sent last to `next`
  // and `status_line` (drawn on row 26 when the terminal has one; a longer
  // one loses its beginning to an ellipsis). Empty when nothing changed, else
  // wrapped in synchronized output where the terminal takes it, so that it
  // shows the whole change at once.
  //
  // A terminal of 24 rows shows 24 of the screen's 25: the last drops off
  // while it is blank, else the view moves down a row, unless the cursor is
  // on the first. Without a row to spare (24 or 25 rows) the status line is
  // left out, unless it is a `warning`: then it takes the view's bottom row
  // while it stands. A terminal smaller than 80 x 24 gets a notice instead
  // of the screen.
  std::string update(const ScreenImage& next, std::string_view status_line, bool warning = false);
  // Whether the terminal has room for the screen (else it shows the notice).
  bool fits() const { return rows_ >= 24 && columns_ >= 80; }

  // Whether a cell that shows `shown` already looks like `next` on this
  // terminal: the same glyph in the same style, or blanks (of 00h, 20h, FFh,
  // or hidden text) whose styles differ only in the foreground, which nothing
  // draws outside reverse video.
  bool same_on_terminal(uint16_t shown, uint16_t next) const;

  // The terminal's contents are unknown (start, resize): the next update
  // clears and redraws.
  void invalidate();

 private:
  struct Frame;
  // A cell's text as the terminal shows it: in its alternate character set
  // (line drawing) or its normal one.
  struct Glyph {
    std::string bytes;
    bool alternate = false;
  };
  const Glyph& glyph_of(uint16_t cell) const;  // a hidden one is a blank
  // The screen's row that a terminal of 24 rows shows first: 0 or 1.
  int first_row_shown(const ScreenImage& next) const;
  std::string draw_notice();
  std::string synchronized(std::string bytes) const;
  void reset_terminal(std::string& out);
  int repeats_after(const Frame& frame, int index, int end) const;
  int glyph_bytes(const Frame& frame, int first, int end) const;
  // Cells `first` to `end`, from the cursor, in the current style; blanks at
  // the end erased by ECH when `erase_tail` and that is shorter.
  void write_run(std::string& out, const Frame& frame, int first, int end, bool erase_tail);
  void place_cursor(std::string& out, const Frame& frame);
  void move_to(std::string& out, const Frame& frame, int row, int column);
  void set_style(std::string& out, const CellStyle& style);

  TerminalCapabilities terminal_;
  std::array<CellStyle, 256> styles_;  // by attribute
  std::array<Glyph, 256> glyphs_;      // by character
  std::array<bool, 256> hidden_{};     // by attribute: drawn as blanks
  int rows_ = 25, columns_ = 80;

  // What the terminal shows; meaningful only while `valid_`.
  bool valid_ = false;
  bool notice_shown_ = false;
  // By the terminal's positions: the screen's cells shown there, and which
  // rows show the status line instead.
  std::array<uint16_t, 2080> shown_cells_{};
  std::array<bool, 26> shown_status_rows_{};
  std::string shown_status_;
  std::array<bool, 2080> changed_{};  // in the update being made, the status row's too

  // The terminal's own state; empty or -1 when unknown.
  std::optional<CellStyle> style_;
  bool alternate_charset_ = false;  // only inside an update; each ends in the normal one
  int cursor_row_ = -1, cursor_column_ = -1;
  std::optional<bool> cursor_shown_;
};

}  // namespace host
