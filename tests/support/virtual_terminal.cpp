/*
 * Interprets terminal output one byte at a time and applies it to two grids of cells, the main and
 * the alternate screen. feed_byte() is a state machine whose state lives in members, so a
 * character or sequence may be split between calls of feed(). Ground bytes go to print() or
 * control(), and a finished CSI goes to escape_sequence(), which moves the cursor, erases, or
 * changes the pen or a mode. Printing, scrolling and erasing act on the grid that alternate_
 * selects, while both grids share one cursor and one pen. Input that is refused is noted in
 * problems_ and reading goes on.
 */
#include "support/virtual_terminal.h"

#include <algorithm>
#include <cstdio>

namespace test_support {

namespace {

std::string hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

// Numbers of a CSI's parameter string; an empty parameter reads as 0. Empty
// when the string holds anything but digits and ';'.
std::optional<std::vector<int>> numbers(std::string_view text) {
  // Starting with one 0 means the result has at least one value, so callers may read p[0]
  // unchecked. "1;;3" gives 1, 0, 3.
  std::vector<int> values{0};
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // The cap keeps long digit strings from overflowing: the largest value before it applies is
      // 99999 * 10 + 9.
      values.back() = std::min(values.back() * 10 + (c - '0'), 99999);
    } else {
      return std::nullopt;
    }
  }
  return values;
}

// The DEC line-drawing set's glyphs for 5Fh-7Eh.
constexpr const char* line_drawing_glyphs[] = {
    " ", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋", "┘", "┐", "┌", "└", "┼",
    "⎺", "⎻", "─", "⎼", "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·",
};

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      main_screen_(static_cast<size_t>(rows * columns)),
      alternate_screen_(static_cast<size_t>(rows * columns)) {}

void VirtualTerminal::resize(int rows, int columns) {
  auto resized = [&](const Screen& old) {
    Screen screen(static_cast<size_t>(rows * columns));
    for (int row = 0; row < std::min(rows, rows_); ++row)
      for (int column = 0; column < std::min(columns, columns_); ++column)
        screen[row * columns + column] = old[row * columns_ + column];
    return screen;
  };
  // Both copies must be made before rows_ and columns_ change, because the lambda uses them as the
  // old grid's dimensions. The top left corner is what survives.
  main_screen_ = resized(main_screen_);
  alternate_screen_ = resized(alternate_screen_);
  rows_ = rows;
  columns_ = columns;
  cursor_row_ = std::min(cursor_row_, rows - 1);
  cursor_column_ = std::min(cursor_column_, columns - 1);
  wrap_pending_ = false;
}

const Cell& VirtualTerminal::cell(int row, int column) const {
  // Cells lie row by row, and nothing checks the range: row and column must be inside the screen.
  return screen()[row * columns_ + column];
}

std::string VirtualTerminal::row_text(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) text += cell(row, column).glyph;
  // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void VirtualTerminal::feed(std::string_view bytes) {
  for (char byte : bytes) feed_byte(static_cast<unsigned char>(byte));
}

void VirtualTerminal::feed_byte(unsigned char byte) {
  switch (state_) {
    case State::ground:
      if (byte < 0x20 || byte == 0x7F) {
        control(byte);
      } else if (byte < 0x80) {
        // 7Fh was taken as a control above, so the index stays within 0 to 31. For 'q', 71h - 5Fh
        // = 18, the horizontal line.
        if (line_drawing_[shifted_] && byte >= 0x5F)
          print(line_drawing_glyphs[byte - 0x5F]);
        else
          print(std::string(1, static_cast<char>(byte)));
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        utf8_.assign(1, static_cast<char>(byte));
        // The lead byte fixes the length: C2h-DFh start two bytes, E0h-EFh three and F0h-F4h four.
        // E2h 95h 94h is therefore printed when its third byte arrives.
        utf8_length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        state_ = State::utf8;
      } else {
        problem("byte " + hex(byte) + " outside UTF-8");
      }
      return;
    case State::utf8:
      if ((byte & 0xC0) != 0x80) {
        problem("unfinished UTF-8 character");
        state_ = State::ground;
        // The byte that cut the character short may mean something itself, so it is read again.
        // The state must be ground by then, or this would recurse without end. C3h followed by '('
        // notes a problem and still prints '('.
        feed_byte(byte);
        return;
      }
      utf8_ += static_cast<char>(byte);
      if (utf8_.size() == utf8_length_) {
        state_ = State::ground;
        print(utf8_);
      }
      return;
    case State::escape:
      if (byte == '[') {
        sequence_.clear();
        state_ = State::csi;
      } else if (byte == '(' || byte == ')') {
        designating_ = byte == '(' ? 0 : 1;
        state_ = State::designate;
      } else {
        problem("ESC " + hex(byte));
        state_ = State::ground;
      }
      return;
    case State::designate:
      state_ = State::ground;
      // A REP that follows a change of character set is refused, as after a control byte.
      repeatable_.reset();
      if (byte == '0' || byte == 'B')
        line_drawing_[designating_] = byte == '0';
      else
        problem("character set " + hex(byte));
      return;
    case State::csi:
      // Parameter and intermediate bytes are collected until a final byte names the function: for
      // ESC [ 3 ; 5 H, sequence_ is "3;5" when 'H' arrives.
      if (byte >= 0x20 && byte <= 0x3F) {
        sequence_ += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        escape_sequence(byte);
      } else {
        problem("byte " + hex(byte) + " inside CSI " + sequence_);
        state_ = State::ground;
      }
      return;
  }
}

void VirtualTerminal::print(const std::string& glyph) {
  // The wrap put off at the last column happens now, before the new glyph is stored. line_feed()
  // clears the flag and scrolls if this was the bottom row.
  if (wrap_pending_) {
    cursor_column_ = 0;
    line_feed();
  }
  Cell& cell = screen()[cursor_row_ * columns_ + cursor_column_];
  cell.glyph = glyph;
  cell.pen = pen_;
  repeatable_ = glyph;
  // In a row of 4, a glyph in column 3 leaves the cursor at 3 and sets the flag instead of moving
  // to 4, which would be outside the grid.
  if (cursor_column_ == columns_ - 1) {
    wrap_pending_ = true;
  } else {
    ++cursor_column_;
  }
}

void VirtualTerminal::control(unsigned char byte) {
  if (byte != 0x1B) repeatable_.reset();  // an escape sequence says for itself
  switch (byte) {
    case '\r':
      cursor_column_ = 0;
      wrap_pending_ = false;
      break;
    case '\n': line_feed(); break;
    case '\b':
      if (wrap_pending_) return problem("BS while waiting to wrap");
      if (cursor_column_ > 0) --cursor_column_;
      break;
    case 0x1B: state_ = State::escape; break;
    case 0x0E:  // SO
      shifted_ = 1;
      break;
    case 0x0F:  // SI
      shifted_ = 0;
      break;
    default: problem("control byte " + hex(byte));
  }
}

void VirtualTerminal::line_feed() {
  // The column is kept: only CR or a wrap returns it to 0.
  wrap_pending_ = false;
  if (cursor_row_ < rows_ - 1) {
    ++cursor_row_;
    return;
  }
  Screen& cells = screen();
  // On the bottom row the top row is rotated to the end and then blanked there, which moves the
  // others up by one. The new row has default cells, not the pen's background.
  std::rotate(cells.begin(), cells.begin() + columns_, cells.end());
  std::fill(cells.end() - columns_, cells.end(), Cell{});
  ++scrolled_lines_;
}

void VirtualTerminal::escape_sequence(unsigned char final_byte) {
  const bool is_private = !sequence_.empty() && sequence_[0] == '?';
  // The '?' is cut off before parsing, so "?1049" gives 1049. Other markers or intermediate bytes
  // make numbers() fail and the sequence is refused.
  const std::optional<std::vector<int>> parameters =
      numbers(std::string_view(sequence_).substr(is_private ? 1 : 0));
  const std::string name = "CSI " + sequence_ + static_cast<char>(final_byte);
  if (!parameters) return problem("unsupported " + name);
  const std::vector<int>& p = *parameters;
  if (final_byte == 'b' && !is_private) {
    // Terminals differ on what REP repeats after anything but a character.
    if (!repeatable_) return problem("REP after no character");
    // A copy, because print() assigns repeatable_ on each round. That assignment is also what lets
    // one REP follow another.
    const std::string glyph = *repeatable_;
    for (int count = p[0] > 0 ? p[0] : 1; count > 0; --count) print(glyph);
    return;
  }
  repeatable_.reset();

  if (is_private && (final_byte == 'h' || final_byte == 'l')) {
    for (int mode : p) set_mode(mode, final_byte == 'h');
    return;
  }
  if (is_private) return problem("unsupported " + name);
  switch (final_byte) {
    case 'H':
    case 'f': {
      const int row = p.size() > 0 && p[0] > 0 ? p[0] : 1;
      const int column = p.size() > 1 && p[1] > 0 ? p[1] : 1;
      // Parameters count from 1, with 0 or a missing one read as 1, and too large ones stop at the
      // edge. "3;5" gives row 2, column 4.
      cursor_row_ = std::min(row, rows_) - 1;
      cursor_column_ = std::min(column, columns_) - 1;
      wrap_pending_ = false;
      return;
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'd':
      // These keep the column or move from it: after the last column
      // terminals disagree about where that is.
      if (wrap_pending_) return problem(name + " while waiting to wrap");
      // For 'd' the number is a row to go to, not a distance.
      move_cursor(final_byte, p[0] > 0 ? p[0] : 1);
      return;
    case 'G':
      cursor_column_ = std::min(p[0] > 0 ? p[0] : 1, columns_) - 1;
      wrap_pending_ = false;
      return;
    case 'J': {
      const int here = cursor_row_ * columns_ + cursor_column_;
      if (p[0] == 0) return erase(here, rows_ * columns_);
      // The cursor's own cell is erased too, hence the + 1: ranges exclude their end.
      if (p[0] == 1) return erase(0, here + 1);
      // No scrolled-off lines are kept, so 3 has nothing more to clear than 2.
      if (p[0] == 2 || p[0] == 3) return erase(0, rows_ * columns_);
      return problem("unsupported " + name);
    }
    case 'K': {
      const int line = cursor_row_ * columns_;
      const int here = line + cursor_column_;
      // With 5 columns and the cursor at row 1, column 2, here is 7: K erases cells 7 to 9, 1K
      // cells 5 to 7, and 2K cells 5 to 9.
      if (p[0] == 0) return erase(here, line + columns_);
      if (p[0] == 1) return erase(line, here + 1);
      if (p[0] == 2) return erase(line, line + columns_);
      return problem("unsupported " + name);
    }
    case 'X': {
      // From the cursor, which stays, to the end of the line at most.
      if (wrap_pending_) return problem(name + " while waiting to wrap");
      const int here = cursor_row_ * columns_ + cursor_column_;
      // At column 7 of 10, a count of 99 is cut to 3, so the next row is untouched.
      return erase(here, here + std::min(p[0] > 0 ? p[0] : 1, columns_ - cursor_column_));
    }
    case 'm': return select_graphic_rendition(p);
    default: return problem("unsupported " + name);
  }
}

void VirtualTerminal::move_cursor(unsigned char final_byte, int count) {
  switch (final_byte) {
    case 'A': cursor_row_ = std::max(cursor_row_ - count, 0); break;
    case 'B': cursor_row_ = std::min(cursor_row_ + count, rows_ - 1); break;
    case 'C': cursor_column_ = std::min(cursor_column_ + count, columns_ - 1); break;
    case 'D': cursor_column_ = std::max(cursor_column_ - count, 0); break;
    case 'd': cursor_row_ = std::min(count, rows_) - 1; break;
  }
}

// Both members are written each time, so a 24-bit colour and a palette entry never stand together;
// two nullopts mean the terminal's default.
void VirtualTerminal::set_colour(bool foreground, std::optional<Rgb> colour,
                                 std::optional<int> entry) {
  (foreground ? pen_.foreground : pen_.background) = colour;
  (foreground ? pen_.foreground_entry : pen_.background_entry) = entry;
}

void VirtualTerminal::select_graphic_rendition(const std::vector<int>& p) {
  // Parameters apply from left to right, and a refused one ends the loop: what came before it
  // stays in force and the rest is dropped.
  for (size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
      set_colour(n < 40, std::nullopt, n % 10);
      continue;
    }
    if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
      // The bright colours follow the first eight: 104 gives 8 + 4 = 12.
      set_colour(n < 100, std::nullopt, 8 + n % 10);
      continue;
    }
    // The i + 2 test comes first so that p is not read past its end. A 38;5 without its number
    // falls through to the case below, which reports it as malformed.
    if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      if (p[i + 2] > 255) return problem("malformed SGR colour");
      set_colour(n == 38, std::nullopt, p[i + 2]);
      i += 2;
      continue;
    }
    switch (n) {
      // A bare CSI m also lands here, since an empty parameter string reads as 0.
      case 0: pen_ = Pen{}; break;
      case 1: pen_.bold = true; break;
      case 4: pen_.underline = true; break;
      case 5: pen_.blink = true; break;
      case 7: pen_.reverse = true; break;
      case 22: pen_.bold = false; break;
      case 24: pen_.underline = false; break;
      case 25: pen_.blink = false; break;
      case 27: pen_.reverse = false; break;
      case 39: set_colour(true, std::nullopt, std::nullopt); break;
      case 49: set_colour(false, std::nullopt, std::nullopt); break;
      case 38:
      case 48: {
        if (i + 4 >= p.size() || p[i + 1] != 2 || p[i + 2] > 255 || p[i + 3] > 255 ||
            p[i + 4] > 255)
          return problem("malformed SGR colour");
        const Rgb colour{static_cast<uint8_t>(p[i + 2]), static_cast<uint8_t>(p[i + 3]),
                         static_cast<uint8_t>(p[i + 4])};
        set_colour(p[i] == 38, colour, std::nullopt);
        // Skips the 2 and the three components, or they would be read as attributes of their own.
        i += 4;
        break;
      }
      default: return problem("unsupported SGR " + std::to_string(p[i]));
    }
  }
}

void VirtualTerminal::set_mode(int mode, bool on) {
  switch (mode) {
    case 25: cursor_visible_ = on; return;
    case 2026: synchronized_ = on; return;
    case 1049:
      // Entering twice must not save the alternate screen's cursor over the main one's.
      if (on == alternate_) return;
      if (on) {
        saved_row_ = cursor_row_;
        saved_column_ = cursor_column_;
        alternate_ = true;
        // erase() works on the selected screen, so alternate_ has to be set first or the main
        // screen would be wiped. The cursor stays where it was.
        erase(0, rows_ * columns_);
      } else {
        alternate_ = false;
        cursor_row_ = saved_row_;
        cursor_column_ = saved_column_;
      }
      wrap_pending_ = false;
      return;
    default: problem("unsupported mode " + std::to_string(mode));
  }
}

void VirtualTerminal::erase(int first, int end) {
  // Erased cells take the current background, as terminals that erase with
  // the background colour do.
  Cell blank;
  // Only the background is carried over; reverse, underline and the rest stay at their defaults.
  blank.pen.background = pen_.background;
  blank.pen.background_entry = pen_.background_entry;
  std::fill(screen().begin() + first, screen().begin() + end, blank);
}

void VirtualTerminal::problem(std::string what) { problems_.push_back(std::move(what)); }

}  // namespace test_support
