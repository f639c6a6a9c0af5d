/*
 * Turns successive screen images into the escape sequences that bring a terminal from the last
 * image to the next. update() compares cells with its copy of what was sent, and its helpers
 * append to one string through move_to() and set_style(), which leave out what the terminal
 * already has. This holds only while the remembered position, style and cursor state match the
 * terminal, so returned strings must be sent whole and in order, and invalidate() called once
 * anything else has disturbed the screen. A terminal under 80 x 25 gets a notice instead.
 */
#include "platform/host/terminal_renderer.h"

#include <vector>

#include "platform/host/cp437.h"

namespace host {

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr int status_row = 25;  // 0-based: the row under the screen

// Private mode 2026: a terminal that knows it holds back drawing until the closing sequence, so a
// frame appears whole; others ignore it.
constexpr std::string_view begin_synchronized = "\x1b[?2026h";
constexpr std::string_view end_synchronized = "\x1b[?2026l";

// The text colours of the colour adapters; the background takes the first eight.
constexpr Rgb palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
constexpr Rgb black = palette[0];
constexpr Rgb grey = palette[7];
constexpr Rgb white = palette[15];

CellStyle colour_style(uint8_t attribute) {
  CellStyle style;
  style.foreground = palette[attribute & 0x0F];
  // Three bits only, as bit 7 is blink: 1Eh gives colour 14 on colour 1, and 9Eh the same,
  // blinking.
  style.background = palette[(attribute >> 4) & 0x07];
  style.blink = (attribute & 0x80) != 0;
  return style;
}

// The monochrome adapter knows only a few looks: the colour bits select
// invisible, underlined, reverse or normal; bit 3 brightens, bit 7 blinks.
CellStyle monochrome_style(uint8_t attribute) {
  CellStyle style;
  // Leaves out bits 3 and 7, so 08h is as invisible as 00h, 78h is reverse like 70h, and 09h is
  // underlined and bright.
  const int colours = attribute & 0x77;
  const bool bright = (attribute & 0x08) != 0;
  style.blink = (attribute & 0x80) != 0;
  if (colours == 0x00) {
    style.foreground = black;
    style.background = black;
    style.blink = false;
  } else if (colours == 0x70) {
    style.foreground = black;
    style.background = grey;
  } else {
    style.foreground = bright ? white : grey;
    style.background = black;
    style.bold = bright;
    style.underline = colours == 0x01;
  }
  return style;
}

// Adds a 24-bit colour: selector 38 with palette entry 6 gives "38;2;170;85;0".
void append_colour(std::string& parts, std::string_view selector, Rgb colour) {
  if (!parts.empty()) parts += ';';
  parts += selector;
  parts += ";2;";
  parts += std::to_string(colour.red) + ';' + std::to_string(colour.green) + ';' +
           std::to_string(colour.blue);
}

void append_flag(std::string& parts, std::string_view flag) {
  if (!parts.empty()) parts += ';';
  parts += flag;
}

// SGR parameters that set `style` from the terminal's defaults.
std::string full_parameters(const CellStyle& style) {
  // The leading 0 resets everything, so flags that are off need no parameter and the result is
  // right whatever was set before.
  std::string parts = "0";
  if (style.bold) append_flag(parts, "1");
  if (style.underline) append_flag(parts, "4");
  if (style.blink) append_flag(parts, "5");
  append_colour(parts, "38", style.foreground);
  append_colour(parts, "48", style.background);
  return parts;
}

// SGR parameters that change only what differs between `from` and `to`.
std::string changed_parameters(const CellStyle& from, const CellStyle& to) {
  // Stays empty for equal styles, and an SGR without parameters would reset the terminal;
  // set_style() returns before that can happen.
  std::string parts;
  if (from.bold != to.bold) append_flag(parts, to.bold ? "1" : "22");
  if (from.underline != to.underline) append_flag(parts, to.underline ? "4" : "24");
  if (from.blink != to.blink) append_flag(parts, to.blink ? "5" : "25");
  if (from.foreground != to.foreground) append_colour(parts, "38", to.foreground);
  if (from.background != to.background) append_colour(parts, "48", to.background);
  return parts;
}

// Takes 0-based positions while the terminal counts from 1: the status row, 25, column 0, becomes
// "\x1b[26;1H".
std::string cursor_position(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

// Splits `text` into lines of at most `width` characters, at spaces where it can.
std::vector<std::string> wrap_words(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  // `width` must be at least 1, or a cut could remove nothing and the loop would not end;
  // draw_notice() checks this.
  while (!text.empty()) {
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    // The search includes the position just past the line, so a word that ends exactly at `width`
    // still fits.
    size_t end = text.rfind(' ', width);
    if (end == std::string_view::npos || end == 0) end = width;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

// The status line as exactly 80 printable characters (UTF-8 counts by
// character), so an old, longer line leaves nothing behind.
std::string status_text(std::string_view line) {
  std::string text;
  int characters = 0;
  for (char byte : line) {
    const auto b = static_cast<unsigned char>(byte);
    const bool continuation = (b & 0xC0) == 0x80;
    // Stops at the start of the 81st character, not after 80 are counted, so the 80th keeps its
    // continuation bytes.
    if (!continuation && characters == screen_columns) break;
    if (!continuation) ++characters;
    // Control bytes become spaces, since they could move the cursor or start an escape sequence.
    text += (b < 0x20 || b == 0x7F) ? ' ' : byte;
  }
  text.append(screen_columns - characters, ' ');
  return text;
}

CellStyle style_of(Adapter adapter, uint8_t attribute) {
  return adapter == Adapter::colour ? colour_style(attribute) : monochrome_style(attribute);
}

}  // namespace

TerminalRenderer::TerminalRenderer(Adapter adapter) : adapter_(adapter) {}

void TerminalRenderer::set_terminal_size(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  invalidate();
}

void TerminalRenderer::invalidate() {
  valid_ = false;
  notice_shown_ = false;
  // The unset values equal no real position, style or visibility, so the next use of each sends it
  // in full.
  style_.reset();
  cursor_row_ = cursor_column_ = -1;
  cursor_shown_.reset();
}

std::string TerminalRenderer::update(const ScreenImage& next, std::string_view status_line) {
  if (rows_ < screen_rows || columns_ < screen_columns) return draw_notice();

  std::string out;
  // Attributes are reset first because many terminals erase with the current background colour.
  if (!valid_) out += "\x1b[0m\x1b[2J";
  for (int index = 0; index < screen_rows * screen_columns; ++index)
    if (!valid_ || next.cells[index] != shown_cells_[index]) write_cell(out, index, next.cells[index]);
  // The status row exists only from 26 rows up. When the terminal grows, set_terminal_size()
  // invalidates, so a line held back here is then drawn.
  if (rows_ > status_row && (!valid_ || status_line != shown_status_))
    write_status_line(out, status_line);
  // Comes last, because writing cells and the status line moves the terminal's cursor.
  place_cursor(out, next);

  valid_ = true;
  shown_cells_ = next.cells;
  shown_status_ = status_line;
  if (out.empty()) return out;
  return std::string(begin_synchronized) + out + std::string(end_synchronized);
}

std::string TerminalRenderer::draw_notice() {
  if (notice_shown_) return "";
  // Must come before the flag is set, as it clears it; it also makes the next real update a full
  // redraw.
  invalidate();
  notice_shown_ = true;
  const std::string notice = "The screen needs a terminal of 80 x 25 or more; this one is " +
                             std::to_string(columns_) + " x " + std::to_string(rows_) + ".";
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  // One column short of the edge, so no line ever wraps or scrolls.
  if (columns_ > 1) {
    const std::vector<std::string> lines = wrap_words(notice, columns_ - 1);
    for (int row = 0; row < rows_ && row < static_cast<int>(lines.size()); ++row)
      out += cursor_position(row, 0) + lines[row];
  }
  return std::string(begin_synchronized) + out + std::string(end_synchronized);
}

void TerminalRenderer::write_cell(std::string& out, int index, uint16_t cell) {
  // Cells run row by row: index 165 is row 2, column 5. For a neighbour of the cell just written,
  // move_to() sends nothing.
  move_to(out, index / screen_columns, index % screen_columns);
  set_style(out, style_of(adapter_, static_cast<uint8_t>(cell >> 8)));
  out += cp437_glyph(static_cast<uint8_t>(cell & 0xFF));
  // After the last column the terminal waits to wrap and its cursor position
  // differs between terminals: the next cell needs a CUP.
  if (++cursor_column_ == screen_columns) cursor_row_ = cursor_column_ = -1;
}

void TerminalRenderer::write_status_line(std::string& out, std::string_view status_line) {
  move_to(out, status_row, 0);
  out += "\x1b[0;7m";
  // The reverse video above bypassed set_style(), so the remembered style no longer holds.
  style_.reset();
  out += status_text(status_line);
  cursor_row_ = cursor_column_ = -1;
}

void TerminalRenderer::place_cursor(std::string& out, const ScreenImage& next) {
  const bool visible = next.cursor_visible && next.cursor_row >= 0 &&
                       next.cursor_row < screen_rows && next.cursor_column >= 0 &&
                       next.cursor_column < screen_columns;
  if (visible) move_to(out, next.cursor_row, next.cursor_column);
  // An unset `cursor_shown_` differs from both true and false, so the first call after
  // invalidate() always sends the state.
  if (cursor_shown_ != visible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_shown_ = visible;
  }
}

void TerminalRenderer::move_to(std::string& out, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  out += cursor_position(row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalRenderer::set_style(std::string& out, const CellStyle& style) {
  if (style_ == style) return;
  std::string parameters = full_parameters(style);
  if (style_) {
    std::string changed = changed_parameters(*style_, style);
    // From 07h to 0Fh in colour only the foreground is sent; when several flags are switched off,
    // the full form can be shorter.
    if (changed.size() < parameters.size()) parameters = std::move(changed);
  }
  out += "\x1b[" + parameters + 'm';
  style_ = style;
}

}  // namespace host
