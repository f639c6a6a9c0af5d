#pragma once
// The least a terminal must be sent to follow the PC's screen by the means
// the renderer has: glyphs, REP and ECH where the terminal has them, the
// cursor moves CR, BS, CUP, CUU, CUD, CUF, CUB, CHA and VPA, SGR, showing and
// hiding the cursor, and the synchronized-output brackets around each update
// where the terminal takes them. A cell counts as changed only when it looks
// different (TerminalRenderer::same_on_terminal). A renderer that writes each
// run of changed cells in one look in one go, and sets each look once per
// update, sends at least:
// - the glyphs of every run, where the terminal has REP each stretch of one
//   one-byte glyph as that glyph and then either its repetitions or a REP,
//   whichever is shorter; and where it has ECH, the blanks that end a run in a look
//   they can be erased in either so or as one ECH;
// - a move to the start of every run, and then to the hardware cursor, each
//   from a place the cursor leaves only once: the end of another run (after
//   the last column, where terminals differ, only a CUP leaves; after an ECH
//   where the blanks begin), or for a run where the cursor was when the
//   update began. A move is a CUP, or one along the column and one across a
//   row, where writing over the cells on the way (a stretch of one one-byte
//   glyph by REP too) counts as a move across. The least total is an assignment of
//   places to targets; past 128 targets each target takes its own cheapest
//   place, a lower floor found in far less time;
// - every look of the changed cells once, by the shortest SGR from another of
//   them or from a look the terminal may be left in by the last update;
// - a change of the cursor's visibility.
// Glyphs are counted in UTF-8.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/vt/terminal_renderer.h"

namespace bench {

// The bytes an update needs at least, and what they are for.
struct FloorBytes {
  long changed_cells = 0;  // cells that look different
  long glyphs = 0;         // their glyphs
  long moves = 0;          // to the changed cells and to the hardware cursor
  long looks = 0;          // SGR
  long cursor_mode = 0;    // showing or hiding the cursor
  long brackets = 0;       // synchronized output
  long total() const { return glyphs + moves + looks + cursor_mode + brackets; }
};

class RendererFloor {
 public:
  // `rows`: of the terminal, 25, or more for the status line under the
  // screen; `terminal`: its colours, REP, ECH and synchronized output.
  RendererFloor(host::Adapter adapter, int rows, const host::TerminalCapabilities& terminal = {});

  // From the last frame to `next` and `status_line`; a whole frame the first
  // time, when the terminal's contents are unknown.
  FloorBytes update(const host::ScreenImage& next, std::string_view status_line);

 private:
  static constexpr int columns = 80;
  static constexpr int screen_cells = 2000;
  static constexpr int status_look = 256;

  struct Frame;
  host::CellStyle style(int look) const;
  int sgr_bytes(std::optional<int> from, int to);
  long look_bytes(const std::vector<int>& looks);

  host::Adapter adapter_;
  host::TerminalCapabilities capabilities_;
  host::TerminalRenderer terminal_;  // for what looks the same on the terminal
  int cells_;                        // 2000, or 2080 with the status row

  bool known_ = false;  // what the terminal shows, below
  std::array<uint16_t, screen_cells> shown_cells_{};
  std::array<std::string, columns> shown_status_;
  std::vector<int> drawn_looks_;       // of the last update that wrote cells
  std::vector<int> cursor_positions_;  // where the cursor may be: row * 80 + column
  std::optional<bool> cursor_visible_;
  std::vector<int16_t>* sgr_bytes_;  // from (look + 1, none first) to look; -1 not known yet
};

// The status line as the renderer draws it: 80 glyphs, control characters as
// spaces, padded with spaces.
std::array<std::string, 80> status_glyphs(std::string_view line);

}  // namespace bench
