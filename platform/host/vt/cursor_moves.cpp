/*
 * Prices the ways of moving the cursor in bytes and writes the cheapest. The row part and the
 * column part are chosen separately, then their sum is weighed against a single CUP. The size
 * functions mirror the writing ones, so cursor_move_bytes returns the length append_cursor_move
 * adds; a changed form must change in both.
 */
#include "platform/host/vt/cursor_moves.h"

#include <algorithm>

namespace host {

namespace {

int digits(int value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

int cursor_position_size(int row, int column) {
  // The 3 is ESC, [ and H. Row 4, column 9 is ESC[5;10H: 3 + 1 + 3 = 7 bytes.
  return 3 + (row > 0 ? digits(row + 1) : 0) + (column > 0 ? 1 + digits(column + 1) : 0);
}

// The shortest way along a row: nothing, a carriage return, backspaces, CUF,
// CUB or CHA.
enum class Across { none, carriage_return, backspaces, forward, back, absolute };

Across shortest_across(int from, int to, int* bytes) {
  struct Option {
    Across way;
    int bytes;
  };
  // CHA works from any column, so it is the starting bid; another way must be strictly shorter to
  // replace it. From 10 to 7, CHA and CUB cost 4 bytes each and three backspaces win with 3.
  Option best{Across::absolute, one_parameter_bytes(to + 1)};
  auto consider = [&](Across way, int option_bytes) {
    if (option_bytes < best.bytes) best = {way, option_bytes};
  };
  if (from == to) consider(Across::none, 0);
  if (to == 0) consider(Across::carriage_return, 1);
  if (to < from) {
    consider(Across::backspaces, from - to);
    consider(Across::back, one_parameter_bytes(from - to));
  }
  if (to > from) consider(Across::forward, one_parameter_bytes(to - from));
  *bytes = best.bytes;
  return best.way;
}

// The shortest way up or down a column: nothing, CUU, CUD or VPA.
enum class Along { none, up, down, absolute };

Along shortest_along(int from, int to, int* bytes) {
  if (from == to) {
    *bytes = 0;
    return Along::none;
  }
  const int relative = one_parameter_bytes(to > from ? to - from : from - to);
  const int absolute = one_parameter_bytes(to + 1);
  *bytes = std::min(relative, absolute);
  // A tie goes to the relative move. From row 20 to row 4, CUU 16 takes 5 bytes and VPA 5 takes 4,
  // so VPA wins.
  if (absolute < relative) return Along::absolute;
  return to > from ? Along::down : Along::up;
}

}  // namespace

void append_one_parameter(std::string& out, int value, char final_byte) {
  out += "\x1b[";
  if (value != 1) out += std::to_string(value);
  out += final_byte;
}

int one_parameter_bytes(int value) { return value == 1 ? 3 : 3 + digits(value); }

std::string cursor_position(int row, int column) {
  std::string text = "\x1b[";
  if (row > 0) text += std::to_string(row + 1);
  // The semicolon stays when the row is left out, or the column would be read as the row.
  if (column > 0) text += ';' + std::to_string(column + 1);
  return text + 'H';
}

int cursor_move_bytes(int from_row, int from_column, int row, int column) {
  if (from_row < 0) return cursor_position_size(row, column);
  int along = 0, across = 0;
  shortest_along(from_row, row, &along);
  shortest_across(from_column, column, &across);
  return std::min(along + across, cursor_position_size(row, column));
}

void append_cursor_move(std::string& out, int from_row, int from_column, int row, int column) {
  if (from_row < 0) {
    out += cursor_position(row, column);
    return;
  }
  int along_bytes = 0, across_bytes = 0;
  const Along along = shortest_along(from_row, row, &along_bytes);
  const Across across = shortest_across(from_column, column, &across_bytes);
  // CUP wins ties. Staying in place costs 0, below CUP's minimum of 3, so nothing is written.
  if (along_bytes + across_bytes >= cursor_position_size(row, column)) {
    out += cursor_position(row, column);
    return;
  }
  switch (along) {
    case Along::none: break;
    case Along::up: append_one_parameter(out, from_row - row, 'A'); break;
    case Along::down: append_one_parameter(out, row - from_row, 'B'); break;
    case Along::absolute: append_one_parameter(out, row + 1, 'd'); break;
  }
  switch (across) {
    case Across::none: break;
    case Across::carriage_return: out += '\r'; break;
    case Across::backspaces: out.append(static_cast<size_t>(from_column - column), '\b'); break;
    case Across::forward: append_one_parameter(out, column - from_column, 'C'); break;
    case Across::back: append_one_parameter(out, from_column - column, 'D'); break;
    case Across::absolute: append_one_parameter(out, column + 1, 'G'); break;
  }
}

}  // namespace host
