#include "platform/host/windows/console_cells.h"

#include <utility>

#include "platform/host/video/cp437.h"
#include "platform/host/windows/wide_text.h"

namespace host {

namespace {

constexpr WORD colour_bits = 0x7F;  // foreground 0-3, background 4-6
constexpr WORD blink_bit = 0x80;

// The UTF-16 unit of each code's glyph: all of code page 437 lies in the
// Basic Multilingual Plane.
const std::array<wchar_t, 256>& glyphs() {
  static const std::array<wchar_t, 256> table = [] {
    std::array<wchar_t, 256> units{};
    for (int code = 0; code < 256; ++code)
      units[code] = wide_text(cp437_glyph(static_cast<uint8_t>(code)))[0];
    return units;
  }();
  return table;
}

WORD reversed(WORD attributes) {
  return static_cast<WORD>((attributes & 0x0F) << 4 | (attributes & 0xF0) >> 4);
}

// The monochrome adapter's few looks in the console's own colours: the
// colour bits select invisible, underlined, reverse or normal; bit 3
// brightens, bit 7 blinks.
WORD monochrome_attributes(uint8_t attribute, WORD own, bool* hidden) {
  const int colours = attribute & 0x77;
  const WORD normal = own & 0xFF;
  if (colours == 0x00) {
    *hidden = true;
    return normal;
  }
  if (colours == 0x70) return reversed(normal);
  WORD look = normal;
  if (attribute & 0x08) look |= FOREGROUND_INTENSITY;
  if (colours == 0x01) look |= COMMON_LVB_UNDERSCORE;
  return look;
}

}  // namespace

CHAR_INFO console_cell(uint16_t cell, AdapterKind adapter, WORD own, bool blink_shown) {
  const auto attribute = static_cast<uint8_t>(cell >> 8);
  bool hidden = (attribute & blink_bit) != 0 && !blink_shown;
  CHAR_INFO shown{};
  if (adapter == AdapterKind::colour)
    shown.Attributes = attribute & colour_bits;
  else
    shown.Attributes = monochrome_attributes(attribute, own, &hidden);
  shown.Char.UnicodeChar = hidden ? L' ' : glyphs()[cell & 0xFF];
  return shown;
}

std::array<CHAR_INFO, VideoAdapter::columns> status_cells(std::string_view line, WORD own) {
  std::array<CHAR_INFO, VideoAdapter::columns> cells{};
  std::wstring text = wide_text(line);
  if (text.size() > cells.size()) text = L"\u2026" + text.substr(text.size() - cells.size() + 1);
  size_t column = 0;
  for (size_t i = 0; i < text.size() && column < cells.size(); ++i) {
    wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      ++i;  // a character the console cell cannot hold
      c = L'?';
    }
    cells[column++].Char.UnicodeChar = c < 0x20 || (c >= 0x7F && c < 0xA0) ? L' ' : c;
  }
  for (; column < cells.size(); ++column) cells[column].Char.UnicodeChar = L' ';
  for (CHAR_INFO& cell : cells) cell.Attributes = reversed(own & 0xFF);
  return cells;
}

std::vector<std::wstring> small_window_notice(int columns, int rows) {
  const std::wstring notice =
      L"The screen needs a console window of 80 x 25 or more; this one is " +
      std::to_wstring(columns) + L" x " + std::to_wstring(rows) + L".";
  // One column short of the edge, so that no line wraps.
  const size_t width = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  std::vector<std::wstring> lines;
  if (width == 0) return lines;
  std::wstring line;
  size_t start = 0;
  while (start < notice.size()) {
    size_t end = notice.find(L' ', start);
    if (end == std::wstring::npos) end = notice.size();
    std::wstring word = notice.substr(start, end - start);
    start = end + 1;
    while (word.size() > width) {  // a word longer than a line is cut
      if (!line.empty()) lines.push_back(std::exchange(line, L""));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width)
      lines.push_back(std::exchange(line, L""));
    line += (line.empty() ? L"" : L" ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace host
