#include "platform/host/vt/terminal_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/host/video/cp437.h"
#include "platform/host/vt/cursor_moves.h"

namespace host {

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

constexpr std::string_view begin_synchronized = "\x1b[?2026h";
constexpr std::string_view end_synchronized = "\x1b[?2026l";

// Splits `text` into lines of at most `width` characters, at spaces where it can.
std::vector<std::string> wrap_words(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    size_t end = text.rfind(' ', width);
    if (end == std::string_view::npos || end == 0) end = width;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

// The characters of `line` (by UTF-8 lead byte, whatever the terminal).
size_t character_count(std::string_view line) {
  return static_cast<size_t>(std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A line longer than the status row loses its beginning, marked by an
// ellipsis: the hint or the name at its end is what matters.
std::string shortened_from_left(std::string_view line, bool utf8) {
  size_t excess = character_count(line);
  if (excess <= static_cast<size_t>(screen_columns)) return std::string(line);
  const std::string_view ellipsis = utf8 ? "\u2026" : "...";
  excess -= screen_columns - character_count(ellipsis);
  size_t at = 0;
  while (excess > 0) {
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    --excess;
  }
  return std::string(ellipsis) + std::string(line.substr(at));
}

// The status line as exactly 80 printable characters (UTF-8 counts by
// character), so an old, longer line leaves nothing behind; with where each
// character starts, so that it can be compared and written cell by cell.
// Without UTF-8, a character outside ASCII is a '?'.
struct StatusCells {
  std::string text;
  std::array<uint16_t, screen_columns + 1> starts{};

  StatusCells(std::string_view status_line, bool utf8) {
    const std::string line = shortened_from_left(status_line, utf8);
    int characters = 0;
    bool in_c1 = false;  // U+0080 to U+009F, the C1 controls: a blank like C0 ones
    for (size_t i = 0; i < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      const bool continuation = (b & 0xC0) == 0x80;
      if (continuation && (!utf8 || std::exchange(in_c1, false))) continue;
      if (!continuation && characters == screen_columns) break;
      if (!continuation) starts[characters++] = static_cast<uint16_t>(text.size());
      in_c1 = utf8 && b == 0xC2 && i + 1 < line.size() &&
              (static_cast<unsigned char>(line[i + 1]) & 0xE0) == 0x80;
      text += (b < 0x20 || b == 0x7F || in_c1) ? ' ' : (b >= 0x80 && !utf8) ? '?' : line[i];
    }
    for (; characters < screen_columns; ++characters) {
      starts[characters] = static_cast<uint16_t>(text.size());
      text += ' ';
    }
    starts[screen_columns] = static_cast<uint16_t>(text.size());
  }
  std::string_view glyph(int column) const {
    return std::string_view(text).substr(starts[column], starts[column + 1] - starts[column]);
  }
};

// Moves to `first` the cheapest by `cost` of the next `window` items from
// there (the earliest of equals, a free one at once); `cost` is empty for an
// item that, with all after it, is no candidate.
template <typename Item, typename Cost>
void bring_cheapest_first(std::vector<Item>& items, size_t first, size_t window, const Cost& cost) {
  size_t cheapest = first;
  std::optional<size_t> cheapest_bytes;
  for (size_t i = first; i < items.size() && i < first + window; ++i) {
    const std::optional<size_t> bytes = cost(items[i]);
    if (!bytes) break;
    if (!cheapest_bytes || *bytes < *cheapest_bytes) {
      cheapest = i;
      cheapest_bytes = bytes;
    }
    if (*cheapest_bytes == 0) break;
  }
  const auto at = [&](size_t index) { return items.begin() + static_cast<std::ptrdiff_t>(index); };
  std::rotate(at(first), at(cheapest), at(cheapest + 1));
}

// Looks are numbered by attribute; the status line has one of its own.
constexpr int status_look = 256;

}  // namespace

namespace {

bool is_blank(std::string_view glyph) { return glyph == " " || glyph == "\xC2\xA0"; }

// Whether `glyph` drawn in `style` looks as in `other`: nothing draws the
// foreground of a blank, unless reverse video makes it the background.
bool looks_alike(std::string_view glyph, CellStyle style, const CellStyle& other) {
  if (is_blank(glyph) && !style.reverse && !other.reverse) {
    style.foreground = other.foreground;
    style.bold = other.bold;  // bright text, where bold shows it
  }
  return style == other;
}

}  // namespace

// What the terminal's rows show, as one row-major sequence of cells by the
// terminal's positions: the screen's rows from `first_row` on, and the status
// line on `status_row` (under the screen, or over the view's bottom row for a
// warning where no row is spare).
struct TerminalRenderer::Frame {
  const TerminalRenderer& renderer;
  const ScreenImage& image;
  StatusCells status;
  int first_row;   // the screen's row on the terminal's first
  int status_row;  // -1: none
  int cells;       // the terminal's rows in use, 80 cells each

  bool is_status(int index) const { return index / screen_columns == status_row; }
  // The screen's cell that the terminal's cell `index` shows.
  int screen_index(int index) const { return index + first_row * screen_columns; }
  int look(int index) const {
    return is_status(index) ? status_look : image.cells[screen_index(index)] >> 8;
  }
  std::string_view glyph(int index) const {
    return is_status(index) ? status.glyph(index % screen_columns) : cell_glyph(index).bytes;
  }
  bool alternate(int index) const { return !is_status(index) && cell_glyph(index).alternate; }

 private:
  const Glyph& cell_glyph(int index) const {
    return renderer.glyph_of(image.cells[screen_index(index)]);
  }
};

TerminalRenderer::TerminalRenderer(Adapter adapter, const TerminalCapabilities& terminal)
    : terminal_(terminal) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<uint8_t>(code);
    styles_[code] = cell_style(adapter, byte, terminal.colours);
    hidden_[code] = hides_text(adapter, byte, terminal.colours);
    const char vt100 = cp437_line_drawing(byte);
    const char shown =
        terminal.utf8 || vt100 == '\0' ? '\0' : terminal.line_drawing_character(vt100);
    if (terminal.utf8)
      glyphs_[code] = {std::string(cp437_glyph(byte)), false};
    else if (shown != '\0')
      glyphs_[code] = {std::string(1, shown), true};
    else
      glyphs_[code] = {std::string(1, cp437_ascii(byte)), false};
  }
}

const TerminalRenderer::Glyph& TerminalRenderer::glyph_of(uint16_t cell) const {
  static const Glyph blank{" "};
  return hidden_[cell >> 8] ? blank : glyphs_[cell & 0xFF];
}

bool TerminalRenderer::same_on_terminal(uint16_t shown, uint16_t next) const {
  if (shown == next) return true;
  const Glyph& glyph = glyph_of(next);
  const Glyph& shown_glyph = glyph_of(shown);
  const bool blanks = !glyph.alternate && !shown_glyph.alternate && is_blank(glyph.bytes) &&
                      is_blank(shown_glyph.bytes);
  const bool same_glyph =
      blanks || (glyph.bytes == shown_glyph.bytes && glyph.alternate == shown_glyph.alternate);
  return same_glyph && looks_alike(glyph.bytes, styles_[shown >> 8], styles_[next >> 8]);
}

void TerminalRenderer::set_terminal_size(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  invalidate();
}

void TerminalRenderer::invalidate() {
  valid_ = false;
  notice_shown_ = false;
  style_.reset();
  cursor_row_ = cursor_column_ = -1;
  cursor_shown_.reset();
}

int TerminalRenderer::first_row_shown(const ScreenImage& next) const {
  if (rows_ >= screen_rows) return 0;
  constexpr int last = screen_rows - 1;
  const bool cursor_shown =
      next.cursor_visible && next.cursor_column >= 0 && next.cursor_column < screen_columns;
  if (cursor_shown && next.cursor_row == 0) return 0;
  if (cursor_shown && next.cursor_row == last) return 1;
  constexpr uint16_t blank = 0x0720;
  for (int column = 0; column < screen_columns; ++column)
    if (!same_on_terminal(blank, next.cells[last * screen_columns + column])) return 1;
  return 0;
}

std::string TerminalRenderer::update(const ScreenImage& next, std::string_view status_line,
                                     bool warning) {
  if (!fits()) return draw_notice();

  // 26 rows or more: the screen and the status line under it; 25: the
  // screen; 24: a view of 24 of its rows. Without a row to spare, a warning
  // takes the view's bottom row.
  const int rows_shown = std::min(rows_, screen_rows);
  const int status_row = rows_ > screen_rows ? screen_rows : warning ? rows_shown - 1 : -1;
  const Frame frame{*this,
                    next,
                    StatusCells(status_line, terminal_.utf8),
                    first_row_shown(next),
                    status_row,
                    std::max(rows_shown, status_row + 1) * screen_columns};

  // The changed cells as runs of one look along a row, in screen order. A
  // gap of unchanged cells in the run's look joins two runs when its glyphs
  // take fewer bytes than moving the cursor over it.
  struct Run {
    int look, first, end;
  };
  std::vector<Run> runs;
  runs.reserve(64);
  changed_.fill(false);
  auto add_changed = [&](int index) {
    changed_[index] = true;
    const int look = frame.look(index);
    if (!runs.empty()) {
      Run& last = runs.back();
      const int row = index / screen_columns, column = index % screen_columns;
      if (last.look == look && last.end / screen_columns == row && last.end % screen_columns != 0) {
        int gap_bytes = 0;
        bool same_look = true;
        for (int gap = last.end; gap < index && same_look; ++gap) {
          same_look = frame.look(gap) == look;
          gap_bytes += static_cast<int>(frame.glyph(gap).size());
        }
        if (same_look &&
            (last.end == index ||
             gap_bytes < cursor_move_bytes(row, last.end % screen_columns, row, column))) {
          last.end = index + 1;
          return;
        }
      }
    }
    runs.push_back(Run{look, index, index + 1});
  };
  // A row that changes between the screen's cells and the status line is
  // drawn whole; the view moving down a row compares each cell with what
  // that position shows.
  const StatusCells shown_status(shown_status_, terminal_.utf8);
  for (int row = 0; row * screen_columns < frame.cells; ++row) {
    const bool status_here = row == frame.status_row;
    const bool redrawn = !valid_ || shown_status_rows_[row] != status_here;
    if (status_here && !redrawn && frame.status.text == shown_status_) continue;
    for (int index = row * screen_columns; index < (row + 1) * screen_columns; ++index) {
      const bool changed =
          redrawn || (status_here ? frame.status.glyph(index % screen_columns) !=
                                        shown_status.glyph(index % screen_columns)
                                  : !same_on_terminal(shown_cells_[index],
                                                      next.cells[frame.screen_index(index)]));
      if (changed) add_changed(index);
    }
  }

  // Each look once: from the terminal's current look, always on to the one
  // that costs the fewest bytes to set (the earliest on the screen of equals).
  // The choice is among the next 16 in screen order: with many looks (a
  // screen of random attributes) a wider one costs more than it saves.
  struct Look {
    int look;
    CellStyle style;
  };
  std::vector<Look> looks;
  std::array<bool, status_look + 1> seen{};
  for (const Run& run : runs) {
    if (seen[run.look]) continue;
    seen[run.look] = true;
    looks.push_back({run.look, run.look == status_look ? status_line_style() : styles_[run.look]});
  }
  std::array<int, status_look + 1> rank{};
  std::optional<CellStyle> pen = style_;
  constexpr size_t chosen_looks = 16;
  for (size_t next_rank = 0; next_rank < looks.size(); ++next_rank) {
    bring_cheapest_first(looks, next_rank, chosen_looks, [&](const Look& look) {
      return std::optional(style_change_size(pen, look.style, terminal_.colours));
    });
    rank[looks[next_rank].look] = static_cast<int>(next_rank);
    pen = looks[next_rank].style;
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [&](const Run& a, const Run& b) { return rank[a.look] < rank[b.look]; });

  // Within a look, always on to the run that is cheapest to move to, among
  // the next 32 in screen order: down a window's border rather than across
  // it and back.
  constexpr size_t chosen_runs = 32;
  int row = cursor_row_, column = cursor_column_;
  for (size_t next_run = 0; next_run < runs.size(); ++next_run) {
    const int look = runs[next_run].look;
    bring_cheapest_first(runs, next_run, chosen_runs, [&](const Run& run) -> std::optional<size_t> {
      if (run.look != look) return std::nullopt;
      const int to_row = run.first / screen_columns, to_column = run.first % screen_columns;
      return static_cast<size_t>(cursor_move_bytes(row, column, to_row, to_column));
    });
    const int end = runs[next_run].end;
    row = end % screen_columns == 0 ? -1 : end / screen_columns;
    column = end % screen_columns;
  }

  std::string out;
  if (!valid_) reset_terminal(out);
  for (const Run& run : runs) {
    move_to(out, frame, run.first / screen_columns, run.first % screen_columns);
    set_style(out, looks[rank[run.look]].style);
    write_run(out, frame, run.first, run.end, true);
  }
  // Writing over cells on the way to the cursor may take the alternate set.
  place_cursor(out, frame);
  if (alternate_charset_) {
    out += terminal_.leave_line_drawing;
    alternate_charset_ = false;
  }

  // A cell left out as looking the same keeps what the terminal shows of it.
  for (const Run& run : runs)
    for (int index = run.first; index < run.end; ++index)
      if (!frame.is_status(index)) shown_cells_[index] = next.cells[frame.screen_index(index)];
  for (int row = 0; row * screen_columns < frame.cells; ++row)
    shown_status_rows_[row] = row == frame.status_row;
  valid_ = true;
  if (frame.status_row >= 0) shown_status_ = frame.status.text;
  return out.empty() ? out : synchronized(std::move(out));
}

std::string TerminalRenderer::draw_notice() {
  if (notice_shown_) return "";
  invalidate();
  notice_shown_ = true;
  const std::string notice = "The screen needs a terminal of 80 x 24 or more; this one is " +
                             std::to_string(columns_) + " x " + std::to_string(rows_) +
                             ". Ctrl-C quits; keys wait until it fits.";
  std::string out;
  reset_terminal(out);
  out += "\x1b[?25l";
  // One column short of the edge, so no line ever wraps or scrolls.
  if (columns_ > 1) {
    const std::vector<std::string> lines = wrap_words(notice, columns_ - 1);
    for (int row = 0; row < rows_ && row < static_cast<int>(lines.size()); ++row)
      out += cursor_position(row, 0) + lines[row];
  }
  return synchronized(std::move(out));
}

std::string TerminalRenderer::synchronized(std::string bytes) const {
  if (!terminal_.synchronized_output) return bytes;
  return std::string(begin_synchronized) + bytes + std::string(end_synchronized);
}

// Known state: the normal character set (the alternate one made ready where
// the terminal needs that), default attributes, a clear screen.
void TerminalRenderer::reset_terminal(std::string& out) {
  if (!terminal_.line_drawing.empty())
    out += terminal_.enable_line_drawing + terminal_.leave_line_drawing;
  out += "\x1b[0m\x1b[2J";
}

// How many of the cells after `index`, up to `end`, show its glyph again:
// REP can write them. Only a one-byte glyph in the normal character set is
// repeated, as curses programs have terminals repeat them; not every
// terminal that takes REP repeats a UTF-8 character (tmux 3.3 does not). A
// repetition keeps to the changed cells or to the unchanged ones written
// over, so that it never costs less than the floor of the changes
// (benchmarks/renderer_floor.h).
int TerminalRenderer::repeats_after(const Frame& frame, int index, int end) const {
  const std::string_view glyph = frame.glyph(index);
  if (!terminal_.repeat || frame.alternate(index) || glyph.size() != 1) return 0;
  int repeats = 0;
  for (int next = index + 1; next < end && !frame.alternate(next) &&
                             changed_[next] == changed_[index] && frame.glyph(next) == glyph;
       ++next)
    ++repeats;
  return repeats;
}

// The glyphs of cells `first` to `end`, each run of one glyph again by REP
// where that is shorter; the character set changes left out.
int TerminalRenderer::glyph_bytes(const Frame& frame, int first, int end) const {
  int bytes = 0;
  for (int index = first; index < end;) {
    const int glyph = static_cast<int>(frame.glyph(index).size());
    const int repeats = repeats_after(frame, index, end);
    bytes += glyph + std::min(repeats * glyph, repeats > 0 ? one_parameter_bytes(repeats) : 0);
    index += 1 + repeats;
  }
  return bytes;
}

void TerminalRenderer::write_run(std::string& out, const Frame& frame, int first, int end,
                                 bool erase_tail) {
  // Blanks at the end of the run, erased by ECH where that takes fewer
  // bytes; the cursor stays where they begin.
  int written_end = end;
  if (erase_tail && style_ && erases_as_blanks(*style_, terminal_)) {
    int blanks = end;
    while (blanks > first && changed_[blanks - 1] && !frame.alternate(blanks - 1) &&
           is_blank(frame.glyph(blanks - 1)))
      --blanks;
    if (blanks < end && glyph_bytes(frame, first, blanks) + one_parameter_bytes(end - blanks) <
                            glyph_bytes(frame, first, end))
      written_end = blanks;
  }
  for (int index = first; index < written_end;) {
    if (frame.alternate(index) != alternate_charset_) {
      alternate_charset_ = !alternate_charset_;
      out += alternate_charset_ ? terminal_.enter_line_drawing : terminal_.leave_line_drawing;
    }
    const std::string_view glyph = frame.glyph(index);
    out += glyph;
    const int repeats = repeats_after(frame, index, written_end);
    if (repeats > 0 && one_parameter_bytes(repeats) < repeats * static_cast<int>(glyph.size())) {
      append_one_parameter(out, repeats, 'b');
      index += 1 + repeats;
    } else {
      for (int repeat = 0; repeat < repeats; ++repeat) out += glyph;
      index += 1 + repeats;
    }
  }
  if (written_end < end) append_one_parameter(out, end - written_end, 'X');
  cursor_column_ += written_end - first;
  // After the last column the terminal waits to wrap and its cursor position
  // differs between terminals: the next cell needs a CUP.
  if (cursor_column_ == screen_columns) cursor_row_ = cursor_column_ = -1;
}

void TerminalRenderer::place_cursor(std::string& out, const Frame& frame) {
  const ScreenImage& next = frame.image;
  const int row = next.cursor_row - frame.first_row;
  const bool visible = next.cursor_visible && row >= 0 && row * screen_columns < frame.cells &&
                       row != frame.status_row && next.cursor_column >= 0 &&
                       next.cursor_column < screen_columns;
  if (visible) move_to(out, frame, row, next.cursor_column);
  if (cursor_shown_ != visible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_shown_ = visible;
  }
}

// The cheapest way there: a CUP; or from a known position a move along the
// column (CUU, CUD, VPA) and then across the row (CR, BS, CUF, CUB, CHA); or
// writing over the cells on the way when they show in the current look.
void TerminalRenderer::move_to(std::string& out, const Frame& frame, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  const int move_bytes = cursor_move_bytes(cursor_row_, cursor_column_, row, column);
  if (row == cursor_row_ && column > cursor_column_ && style_) {
    const int first = row * screen_columns + cursor_column_, end = row * screen_columns + column;
    int gap_bytes = 0;
    bool alternate = alternate_charset_;
    for (int index = first; index < end && gap_bytes < move_bytes; ++index) {
      const std::string_view glyph = frame.glyph(index);
      const int look = frame.look(index);
      const CellStyle style = look == status_look ? status_line_style() : styles_[look];
      if (!looks_alike(glyph, style, *style_)) {
        gap_bytes = move_bytes;
        break;
      }
      if (frame.alternate(index) != alternate) {
        alternate = !alternate;
        gap_bytes += static_cast<int>(alternate ? terminal_.enter_line_drawing.size()
                                                : terminal_.leave_line_drawing.size());
      }
      gap_bytes += static_cast<int>(glyph.size());
    }
    if (gap_bytes < move_bytes) {
      write_run(out, frame, first, end, false);
      return;
    }
  }
  append_cursor_move(out, cursor_row_, cursor_column_, row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalRenderer::set_style(std::string& out, const CellStyle& style) {
  out += style_change(style_, style, terminal_.colours);
  style_ = style;
}

}  // namespace host
