#include "renderer_floor.h"

#include <algorithm>
#include <cstdlib>

#include "platform/host/video/cp437.h"

namespace bench {

namespace {

constexpr int columns = 80;
constexpr long bracket_bytes = 16;     // ESC [ ? 2026 h and ESC [ ? 2026 l
constexpr long cursor_mode_bytes = 6;  // ESC [ ? 25 h or ESC [ ? 25 l
// Beyond this many, each target from its own cheapest place: a lower floor,
// found in far less time.
constexpr size_t assigned_targets = 128;

int digits(int value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

// A CSI with one parameter, left out when it is 1: a count (CUU CUD CUF CUB)
// or a position from 1 (CHA VPA).
int one_parameter_bytes(int value) { return value == 1 ? 3 : 3 + digits(value); }

int cup_bytes(int row, int column) {
  return 3 + (row > 0 ? digits(row + 1) : 0) + (column > 0 ? 1 + digits(column + 1) : 0);
}

// Across a row from column `from` to `to`: CR, BS, CUF, CUB, CHA, or writing
// over the cells between, which takes `written_bytes`.
int across_bytes(int written_bytes, int from, int to) {
  if (from == to) return 0;
  int bytes = one_parameter_bytes(to + 1);
  if (to == 0) bytes = 1;
  if (to < from) return std::min({bytes, from - to, one_parameter_bytes(from - to)});
  return std::min({bytes, one_parameter_bytes(to - from), written_bytes});
}

// Up or down a column: CUU, CUD or VPA.
int along_bytes(int from, int to) {
  if (from == to) return 0;
  return std::min(one_parameter_bytes(std::abs(to - from)), one_parameter_bytes(to + 1));
}

// The least sum of cost(row, column) over the ways of giving every row a
// column of its own (rows <= columns): the Hungarian method, O(rows² columns).
template <typename Cost>
long least_assignment(int rows, int columns, const Cost& cost) {
  constexpr int infinite = 1 << 29;
  std::vector<int> row_potential(rows + 1), column_potential(columns + 1);
  std::vector<int> row_of(columns + 1),
      way(columns + 1);  // column 0 stands for the row being placed
  for (int row = 1; row <= rows; ++row) {
    row_of[0] = row;
    int column0 = 0;
    std::vector<int> least(columns + 1, infinite);
    std::vector<bool> used(columns + 1);
    do {
      used[column0] = true;
      const int row0 = row_of[column0];
      int delta = infinite, column1 = 0;
      for (int column = 1; column <= columns; ++column) {
        if (used[column]) continue;
        const int reduced =
            cost(row0 - 1, column - 1) - row_potential[row0] - column_potential[column];
        if (reduced < least[column]) {
          least[column] = reduced;
          way[column] = column0;
        }
        if (least[column] < delta) {
          delta = least[column];
          column1 = column;
        }
      }
      for (int column = 0; column <= columns; ++column) {
        if (used[column]) {
          row_potential[row_of[column]] += delta;
          column_potential[column] -= delta;
        } else {
          least[column] -= delta;
        }
      }
      column0 = column1;
    } while (row_of[column0] != 0);
    do {
      const int column1 = way[column0];
      row_of[column0] = row_of[column1];
      column0 = column1;
    } while (column0 != 0);
  }
  long total = 0;
  for (int column = 1; column <= columns; ++column)
    if (row_of[column] != 0) total += cost(row_of[column] - 1, column - 1);
  return total;
}

// The bytes that write cells `first` to `end` of a row: each glyph, and
// where REP may write a stretch of one one-byte glyph, the least of its
// repetitions and a REP.
class RowWriting {
  // The bytes of glyphs written one after another: the stretches before the
  // last, and the last, its glyph and how often it is repeated.
  class Stretches {
   public:
    void add(std::string_view glyph, bool repeat) {
      if (repeat && glyph.size() == 1 && glyph == last_) {
        ++repeats_;
        return;
      }
      before_ = total();
      last_ = glyph;
      repeats_ = 0;
    }
    int total() const {
      const int glyph = static_cast<int>(last_.size());
      return before_ + glyph +
             (repeats_ > 0 ? std::min(repeats_ * glyph, one_parameter_bytes(repeats_)) : 0);
    }

   private:
    int before_ = 0;
    std::string_view last_;
    int repeats_ = 0;
  };

 public:
  // `glyph(i)`: cell i's glyph in the frame.
  template <typename Glyph>
  RowWriting(int rows, bool repeat, const Glyph& glyph) : repeat_(repeat), rows_(rows) {
    glyphs_.reserve(static_cast<size_t>(rows) * columns);
    for (int i = 0; i < rows * columns; ++i) glyphs_.push_back(glyph(i));
  }

  int bytes(int first, int end) const {
    Stretches stretches;
    for (int i = first; i < end; ++i) stretches.add(glyphs_[i], repeat_);
    return stretches.total();
  }
  // From column `from` of a row to each column after it, worked out once per row.
  int row_bytes(int row, int from, int to) const {
    if (tables_.empty()) tables_.resize(rows_);
    std::vector<int>& table = tables_[row];
    if (table.empty()) {
      table.assign((columns + 1) * (columns + 1), 0);
      for (int start = 0; start < columns; ++start) {
        Stretches stretches;
        for (int stop = start + 1; stop <= columns; ++stop) {
          stretches.add(glyphs_[row * columns + stop - 1], repeat_);
          table[start * (columns + 1) + stop] = stretches.total();
        }
      }
    }
    return table[from * (columns + 1) + to];
  }

 private:
  static constexpr int columns = 80;
  bool repeat_;
  int rows_;
  std::vector<std::string_view> glyphs_;
  mutable std::vector<std::vector<int>> tables_;  // by row, from * 81 + to
};

// The cheapest cursor moves over one frame, cells numbered row * 80 + column.
class Moves {
 public:
  explicit Moves(const RowWriting& writing) : writing_(writing) {}

  static int cup(int to) { return cup_bytes(to / columns, to % columns); }
  static int along(int from_row, int to_row) { return along_bytes(from_row, to_row); }
  // A CUP, or a move along the column and one across a row, before or after it.
  int between(int from, int to) const {
    const int from_row = from / columns, to_row = to / columns;
    int across = across_row(to_row, from % columns, to % columns);
    if (from_row != to_row)
      across = std::min(across, across_row(from_row, from % columns, to % columns));
    return std::min(cup(to), along_bytes(from_row, to_row) + across);
  }

 private:
  static constexpr int columns = 80;
  int across_row(int row, int from, int to) const {
    return across_bytes(to > from ? writing_.row_bytes(row, from, to) : 0, from, to);
  }
  const RowWriting& writing_;
};

// A run of changed cells in one look, and where writing it leaves the cursor
// (-1 after the last column, where terminals differ); where an ECH may erase
// its end instead, also where the erased blanks begin (else -1).
struct Run {
  int first, end, erased = -1;
};

// The least move to `to` from the place where `run` leaves the cursor.
int from_run(const Moves& moves, const Run& run, int to) {
  int bytes = run.end < 0 ? Moves::cup(to) : moves.between(run.end, to);
  if (run.erased >= 0) bytes = std::min(bytes, moves.between(run.erased, to));
  return bytes;
}

// The least moves to `targets` (the runs' starts, then maybe the hardware
// cursor) when each comes from a place of its own: the end of another run,
// or for a run where the cursor was (`before`). A CUP goes there from
// anywhere, but the cursor still leaves that place.
long assigned_moves(const Moves& moves, const std::vector<Run>& runs,
                    const std::vector<int>& targets, const std::vector<int>& before) {
  const int target_count = static_cast<int>(targets.size());
  const int run_count = static_cast<int>(runs.size());
  const int places = run_count + 1;  // the run ends, then where the cursor was
  constexpr int impossible = 1 << 20;
  std::vector<int> costs(target_count * places);
  for (int target = 0; target < target_count; ++target) {
    const int to = targets[target];
    for (int run = 0; run < run_count; ++run)
      costs[target * places + run] = run == target ? impossible : from_run(moves, runs[run], to);
    int from_before = target < run_count ? Moves::cup(to) : impossible;
    if (target < run_count)
      for (int position : before) from_before = std::min(from_before, moves.between(position, to));
    costs[target * places + run_count] = from_before;
  }
  return least_assignment(target_count, places,
                          [&](int target, int place) { return costs[target * places + place]; });
}

// A lower floor, found in far less time: each target from its own cheapest
// place, a place on another row counted by the move along the column alone.
long nearest_moves(const Moves& moves, const std::vector<Run>& runs,
                   const std::vector<int>& targets, const std::vector<int>& before, int rows) {
  std::vector<std::vector<int>> ends_by_row(rows);
  for (const Run& run : runs) {
    if (run.end >= 0) ends_by_row[run.end / columns].push_back(run.end);
    if (run.erased >= 0) ends_by_row[run.erased / columns].push_back(run.erased);
  }
  std::vector<std::vector<int>> places_by_row = ends_by_row;
  for (int position : before) places_by_row[position / columns].push_back(position);
  long total = 0;
  for (size_t target = 0; target < targets.size(); ++target) {
    const int to = targets[target], row = to / columns;
    const auto& places = target < runs.size() ? places_by_row : ends_by_row;
    int bytes = Moves::cup(to);
    for (int other = 0; other < rows; ++other)
      if (other != row && !places[other].empty()) bytes = std::min(bytes, Moves::along(other, row));
    for (int position : places[row]) bytes = std::min(bytes, moves.between(position, to));
    total += bytes;
  }
  return total;
}

}  // namespace

std::array<std::string, 80> status_glyphs(std::string_view line) {
  std::array<std::string, 80> glyphs;
  size_t at = 0;
  for (std::string& glyph : glyphs) {
    if (at >= line.size()) {
      glyph = " ";
      continue;
    }
    size_t end = at + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    const auto first = static_cast<unsigned char>(line[at]);
    glyph = first < 0x20 || first == 0x7F ? " " : line.substr(at, end - at);
    at = end;
  }
  return glyphs;
}

RendererFloor::RendererFloor(host::Adapter adapter, int rows,
                             const host::TerminalCapabilities& terminal)
    : adapter_(adapter),
      capabilities_(terminal),
      terminal_(adapter, terminal),
      cells_(rows > 25 ? screen_cells + columns : screen_cells) {
  // The same for every floor of the adapter and colours: each worked out once.
  static std::vector<int16_t> tables[2][5];
  sgr_bytes_ =
      &tables[adapter == host::Adapter::colour ? 0 : 1][static_cast<int>(terminal.colours)];
  if (sgr_bytes_->empty()) sgr_bytes_->assign((status_look + 2) * (status_look + 1), -1);
}

host::CellStyle RendererFloor::style(int look) const {
  return look == status_look
             ? host::status_line_style()
             : host::cell_style(adapter_, static_cast<uint8_t>(look), capabilities_.colours);
}

int RendererFloor::sgr_bytes(std::optional<int> from, int to) {
  int16_t& bytes = (*sgr_bytes_)[(from ? *from + 1 : 0) * (status_look + 1) + to];
  if (bytes < 0) {
    const std::optional<host::CellStyle> from_style =
        from ? std::optional(style(*from)) : std::nullopt;
    bytes = static_cast<int16_t>(
        host::style_change(from_style, style(to), capabilities_.colours).size());
  }
  return bytes;
}

long RendererFloor::look_bytes(const std::vector<int>& looks) {
  // Each look from the cheapest other look of the update, or from none.
  std::vector<int> from_others(looks.size());
  long from_unknown = 0;
  for (size_t x = 0; x < looks.size(); ++x) {
    int bytes = sgr_bytes(std::nullopt, looks[x]);
    for (int other : looks)
      if (other != looks[x]) bytes = std::min(bytes, sgr_bytes(other, looks[x]));
    from_others[x] = bytes;
    from_unknown += bytes;
  }
  // The terminal may be in any look of the last update that drew.
  long least = from_unknown;
  for (int start : drawn_looks_) {
    long bytes = 0;
    for (size_t x = 0; x < looks.size(); ++x)
      bytes += std::min(from_others[x], sgr_bytes(start, looks[x]));
    least = std::min(least, bytes);
  }
  return least;
}

FloorBytes RendererFloor::update(const host::ScreenImage& next, std::string_view status_line) {
  const std::array<std::string, columns> status = status_glyphs(status_line);
  auto glyph = [&](int i) {
    if (i >= screen_cells) return std::string_view(status[i - screen_cells]);
    const uint16_t cell = next.cells[i];
    return host::hides_text(adapter_, static_cast<uint8_t>(cell >> 8), capabilities_.colours)
               ? std::string_view(" ")
               : cp437_glyph(static_cast<uint8_t>(cell & 0xFF));
  };
  auto look = [&](int i) { return i < screen_cells ? next.cells[i] >> 8 : status_look; };

  FloorBytes floor;
  std::vector<bool> changed(cells_);
  std::vector<int> looks;
  std::array<bool, status_look + 1> seen{};
  for (int i = 0; i < cells_; ++i) {
    changed[i] =
        !known_ || (i < screen_cells ? !terminal_.same_on_terminal(shown_cells_[i], next.cells[i])
                                     : status[i - screen_cells] != shown_status_[i - screen_cells]);
    if (!changed[i]) continue;
    ++floor.changed_cells;
    if (!seen[look(i)]) looks.push_back(look(i));
    seen[look(i)] = true;
  }

  const int rows = cells_ / columns;
  const RowWriting writing(rows, capabilities_.repeat, glyph);
  const Moves moves(writing);
  std::vector<Run> runs;
  for (int i = 0; i < cells_; ++i) {
    if (!changed[i]) continue;
    const int column = i % columns;
    if (column == 0 || !changed[i - 1] || look(i - 1) != look(i)) runs.push_back({i, -1});
    if (column + 1 < columns && (!changed[i + 1] || look(i + 1) != look(i)))
      runs.back().end = i + 1;
  }
  for (Run& run : runs) {
    const int end = run.end < 0 ? run.first - run.first % columns + columns : run.end;
    int bytes = writing.bytes(run.first, end);
    if (host::erases_as_blanks(style(look(run.first)), capabilities_)) {
      int blanks = end;
      while (blanks > run.first && (glyph(blanks - 1) == " " || glyph(blanks - 1) == "\xC2\xA0"))
        --blanks;
      if (blanks < end) {
        bytes =
            std::min(bytes, writing.bytes(run.first, blanks) + one_parameter_bytes(end - blanks));
        run.erased = blanks;
      }
    }
    floor.glyphs += bytes;
  }
  const bool visible = next.cursor_visible && next.cursor_row >= 0 && next.cursor_row < 25 &&
                       next.cursor_column >= 0 && next.cursor_column < columns;
  const int cursor = next.cursor_row * columns + next.cursor_column;
  std::vector<int> targets;
  for (const Run& run : runs) targets.push_back(run.first);
  if (visible && !runs.empty()) targets.push_back(cursor);
  if (targets.size() <= assigned_targets)
    floor.moves = assigned_moves(moves, runs, targets, cursor_positions_);
  else
    floor.moves = nearest_moves(moves, runs, targets, cursor_positions_, rows);
  if (visible && runs.empty()) {
    int bytes = Moves::cup(cursor);
    for (int position : cursor_positions_) bytes = std::min(bytes, moves.between(position, cursor));
    floor.moves = bytes;
  }
  if (cursor_visible_ != visible) floor.cursor_mode = cursor_mode_bytes;
  floor.looks = look_bytes(looks);
  if (capabilities_.synchronized_output && floor.total() > 0) floor.brackets = bracket_bytes;

  for (int i = 0; i < screen_cells; ++i)
    if (changed[i]) shown_cells_[i] = next.cells[i];
  shown_status_ = status;
  if (!looks.empty()) drawn_looks_ = looks;
  if (visible) {
    cursor_positions_ = {cursor};
  } else if (!runs.empty()) {
    cursor_positions_.clear();
    for (const Run& run : runs) {
      if (run.end >= 0) cursor_positions_.push_back(run.end);
      if (run.erased >= 0) cursor_positions_.push_back(run.erased);
    }
  }
  cursor_visible_ = visible;
  known_ = true;
  return floor;
}

}  // namespace bench
