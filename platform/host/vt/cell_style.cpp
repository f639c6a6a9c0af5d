#include "platform/host/vt/cell_style.h"

#include <algorithm>
#include <cstdlib>

namespace host {

namespace {

// The text colours of the colour adapters; the background takes the first eight.
constexpr Rgb palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int luminance(Rgb colour) { return 299 * colour.red + 587 * colour.green + 114 * colour.blue; }

// The PC's colours as they are; on eight colours bright text is bold, as such
// terminals show it. Without colours, bright text is bold and a background
// brighter than its text is reverse video.
CellStyle colour_style(uint8_t attribute, ColourDepth colours) {
  const int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (colours == ColourDepth::none) {
    style.bold = foreground > 8;  // dark grey is dimmer than grey, not bolder
    style.reverse = luminance(palette[background]) > luminance(palette[foreground]);
    return style;
  }
  style.foreground = palette[foreground];
  style.background = palette[background];
  style.bold = colours == ColourDepth::eight && foreground >= 8;
  return style;
}

// The monochrome adapter knows only a few looks, shown in the terminal's own
// colours: the colour bits select invisible, underlined, reverse or normal;
// bit 3 brightens (bold), bit 7 blinks.
CellStyle monochrome_style(uint8_t attribute) {
  CellStyle style;
  const int colours = attribute & 0x77;
  if (colours == 0x00) return style;  // invisible: hides_text
  style.blink = (attribute & 0x80) != 0;
  if (colours == 0x70) {
    style.reverse = true;
  } else {
    style.bold = (attribute & 0x08) != 0;
    style.underline = colours == 0x01;
  }
  return style;
}

// The sixteen SGR colours (30-37, then 90-97) are the PC's in another order:
// red and blue change places.
Rgb sgr_colour(int index) {
  const int pc = (index & 0x0A) | (index & 1) << 2 | (index & 4) >> 2;
  return palette[pc];
}

int distance(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// 0-15 in SGR order.
int nearest_sgr_colour(Rgb colour) {
  int nearest = 0;
  for (int index = 1; index < 16; ++index)
    if (distance(sgr_colour(index), colour) < distance(sgr_colour(nearest), colour))
      nearest = index;
  return nearest;
}

// The nearest of the 256-colour palette's fixed entries: its 6 x 6 x 6
// cube (16-231) and its greys (232-255). The first sixteen are left out:
// each terminal sets them its own way.
int nearest_palette_entry(Rgb colour) {
  constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [&](int value) {
    int nearest = 0;
    for (int level = 1; level < 6; ++level)
      if (std::abs(levels[level] - value) < std::abs(levels[nearest] - value)) nearest = level;
    return nearest;
  };
  const int red = nearest_level(colour.red), green = nearest_level(colour.green),
            blue = nearest_level(colour.blue);
  const Rgb cube{static_cast<uint8_t>(levels[red]), static_cast<uint8_t>(levels[green]),
                 static_cast<uint8_t>(levels[blue])};
  const int average = (colour.red + colour.green + colour.blue) / 3;
  const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
  const auto grey_level = static_cast<uint8_t>(8 + 10 * step);
  const Rgb grey{grey_level, grey_level, grey_level};
  if (distance(grey, colour) < distance(cube, colour)) return 232 + step;
  return 16 + 36 * red + 6 * green + blue;
}

// SGR parameters, written out or, without a text, only counted.
class Parameters {
 public:
  explicit Parameters(ColourDepth colours, std::string* text = nullptr)
      : colours_(colours), text_(text) {}
  size_t size() const { return size_; }

  void flag(std::string_view flag) {
    separate();
    put(flag);
  }
  // A foreground (SGR 3x) or background (4x) colour; empty: the terminal's own.
  void colour(bool foreground, const std::optional<Rgb>& colour) {
    separate();
    if (!colour) return put(foreground ? "39" : "49");
    switch (colours_) {
      case ColourDepth::direct:
        put(foreground ? "38;2;" : "48;2;");
        number(colour->red);
        put(";");
        number(colour->green);
        put(";");
        number(colour->blue);
        return;
      case ColourDepth::palette_256:
        put(foreground ? "38;5;" : "48;5;");
        number(nearest_palette_entry(*colour));
        return;
      case ColourDepth::sixteen:
      case ColourDepth::eight: {
        int index = nearest_sgr_colour(*colour);
        if (colours_ == ColourDepth::eight) index &= 7;
        const int base = index < 8 ? (foreground ? 30 : 40) : (foreground ? 90 - 8 : 100 - 8);
        number(base + index);
        return;
      }
      case ColourDepth::none: return;  // its looks have no colours
    }
  }

 private:
  void separate() {
    if (size_ > 0) put(";");
  }
  void put(std::string_view part) {
    size_ += part.size();
    if (text_ != nullptr) *text_ += part;
  }
  void number(int value) {  // 0-255
    char digits[3];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    size_ += static_cast<size_t>(count);
    if (text_ != nullptr)
      while (count > 0) *text_ += digits[--count];
  }

  ColourDepth colours_;
  std::string* text_;
  size_t size_ = 0;
};

// SGR parameters that set `style` from the terminal's defaults.
void full_parameters(const CellStyle& style, Parameters& parts) {
  parts.flag("0");
  if (style.bold) parts.flag("1");
  if (style.underline) parts.flag("4");
  if (style.blink) parts.flag("5");
  if (style.reverse) parts.flag("7");
  if (style.foreground) parts.colour(true, style.foreground);
  if (style.background) parts.colour(false, style.background);
}

// SGR parameters that change only what differs between `from` and `to`.
void changed_parameters(const CellStyle& from, const CellStyle& to, Parameters& parts) {
  if (from.bold != to.bold) parts.flag(to.bold ? "1" : "22");
  if (from.underline != to.underline) parts.flag(to.underline ? "4" : "24");
  if (from.blink != to.blink) parts.flag(to.blink ? "5" : "25");
  if (from.reverse != to.reverse) parts.flag(to.reverse ? "7" : "27");
  if (from.foreground != to.foreground) parts.colour(true, to.foreground);
  if (from.background != to.background) parts.colour(false, to.background);
}

// Whether changing only what differs is shorter than setting everything.
bool change_is_shorter(const std::optional<CellStyle>& from, const CellStyle& to,
                       ColourDepth colours) {
  if (!from) return false;
  Parameters full(colours), changed(colours);
  full_parameters(to, full);
  changed_parameters(*from, to, changed);
  return changed.size() < full.size();
}

// The SGR parameters from `from` to `to`, whichever way is shorter.
void shorter_parameters(const std::optional<CellStyle>& from, const CellStyle& to,
                        ColourDepth colours, Parameters& parts) {
  if (change_is_shorter(from, to, colours))
    changed_parameters(*from, to, parts);
  else
    full_parameters(to, parts);
}

}  // namespace

CellStyle cell_style(Adapter adapter, uint8_t attribute, ColourDepth colours) {
  return adapter == Adapter::colour ? colour_style(attribute, colours)
                                    : monochrome_style(attribute);
}

bool hides_text(Adapter adapter, uint8_t attribute, ColourDepth colours) {
  if (adapter == Adapter::monochrome) return (attribute & 0x77) == 0;
  return colours == ColourDepth::none && (attribute & 0x0F) == ((attribute >> 4) & 0x07);
}

bool erases_as_blanks(const CellStyle& style, const TerminalCapabilities& terminal) {
  return terminal.erase_characters && !style.reverse && !style.underline && !style.blink &&
         (!style.background || terminal.erase_in_background);
}

CellStyle status_line_style() {
  CellStyle style;
  style.reverse = true;
  return style;
}

std::string style_change(const std::optional<CellStyle>& from, const CellStyle& to,
                         ColourDepth colours) {
  if (from == to) return "";
  std::string text = "\x1b[";
  Parameters parts(colours, &text);
  shorter_parameters(from, to, colours, parts);
  return text + 'm';
}

size_t style_change_size(const std::optional<CellStyle>& from, const CellStyle& to,
                         ColourDepth colours) {
  if (from == to) return 0;
  Parameters parts(colours);
  shorter_parameters(from, to, colours, parts);
  return 3 + parts.size();
}

}  // namespace host
