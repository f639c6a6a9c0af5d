#pragma once
// How a cell of the PC's screen looks on a VT: the adapter's attribute as
// SGR's terms (colours by the nearest the terminal has, or bold and reverse
// video where it has none), and the shortest SGR change from one look to
// another.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/vt/terminal_capabilities.h"

namespace host {

enum class Adapter { colour, monochrome };

// How one cell looks on the terminal, in the terms SGR sets. An empty colour
// is the terminal's own.
struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
struct CellStyle {
  std::optional<Rgb> foreground, background;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const CellStyle&) const = default;
};

// How the adapter shows a cell of `attribute` on a terminal of `colours`.
CellStyle cell_style(Adapter adapter, uint8_t attribute, ColourDepth colours = ColourDepth::direct);
// Whether that cell's text cannot be seen, where no colour hides it (the
// terminal's own colours, or none): it is drawn as a blank.
bool hides_text(Adapter adapter, uint8_t attribute, ColourDepth colours);
// The status line's look: reverse video in the terminal's own colours.
CellStyle status_line_style();
// Whether blanks that ECH erases while `style` is set look as blanks written
// in it on `terminal`: where it has ECH, in a look without underline,
// reverse video or blink, and with the terminal's own background unless ECH
// erases in the current one.
bool erases_as_blanks(const CellStyle& style, const TerminalCapabilities& terminal);
// The shortest SGR sequence that takes the terminal from `from` (unknown when
// empty) to `to`; empty when nothing changes.
std::string style_change(const std::optional<CellStyle>& from, const CellStyle& to,
                         ColourDepth colours = ColourDepth::direct);
// Its bytes, without making it.
size_t style_change_size(const std::optional<CellStyle>& from, const CellStyle& to,
                         ColourDepth colours);

}  // namespace host
