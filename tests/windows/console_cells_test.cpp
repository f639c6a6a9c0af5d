// What the console shows for the PC's cells, the status line and the notice.
#include "platform/host/windows/console_cells.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr WORD grey_on_black = 0x07;
constexpr WORD white_on_blue = 0x1F;

TEST(ConsoleCellsTest, ColourCellsKeepThePcsAttributesAndGlyphs) {
  struct Case {
    uint16_t cell;
    bool blink_shown;
    wchar_t glyph;
    WORD attributes;
  };
  const Case cases[] = {
      {0x1FC9, true, 0x2554, 0x1F},  // a frame's corner, white on blue
      {0x4E41, true, L'A', 0x4E},    // yellow on red
      {0x0700, true, L' ', 0x07},    // 00h shows as a blank
      {0x08FE, true, 0x25A0, 0x08},  // dark grey on black
      {0x07FF, true, 0x00A0, 0x07},  // FFh: a no-break space
      {0x0701, true, 0x263A, 0x07},  // a control code as the adapter draws it
      // Bit 7 blinks: the console's bit 7 would brighten the background.
      {0x9F41, true, L'A', 0x1F},
      {0x9F41, false, L' ', 0x1F},
      {0xF041, false, L' ', 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.cell << (c.blink_shown ? " shown" : " hidden"));
    const CHAR_INFO shown = console_cell(c.cell, AdapterKind::colour, white_on_blue, c.blink_shown);
    EXPECT_EQ(shown.Char.UnicodeChar, c.glyph);
    EXPECT_EQ(shown.Attributes, c.attributes);
  }
}

TEST(ConsoleCellsTest, MonochromeLooksAreShownInTheConsolesOwnColours) {
  constexpr WORD own = 0x1E;  // a console set to yellow on blue
  struct Case {
    uint8_t attribute;
    bool blink_shown;
    wchar_t glyph;
    WORD attributes;
  };
  const Case cases[] = {
      {0x07, true, L'A', own},
      {0x0F, true, L'A', own | FOREGROUND_INTENSITY},
      {0x01, true, L'A', own | COMMON_LVB_UNDERSCORE},
      {0x09, true, L'A', own | COMMON_LVB_UNDERSCORE | FOREGROUND_INTENSITY},
      {0x70, true, L'A', 0xE1},  // reverse
      {0x00, true, L' ', own},   // invisible
      {0x88, true, L' ', own},
      {0x87, true, L'A', own},
      {0x87, false, L' ', own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.attribute});
    const CHAR_INFO shown = console_cell(static_cast<uint16_t>(c.attribute << 8 | 'A'),
                                         AdapterKind::monochrome, own, c.blink_shown);
    EXPECT_EQ(shown.Char.UnicodeChar, c.glyph);
    EXPECT_EQ(shown.Attributes, c.attributes);
  }
}

std::wstring text_of(const std::array<CHAR_INFO, VideoAdapter::columns>& cells) {
  std::wstring text;
  for (const CHAR_INFO& cell : cells) text += cell.Char.UnicodeChar;
  return text;
}

TEST(ConsoleCellsTest, StatusLineIsEightyCellsInReverseVideo) {
  const auto cells = status_cells("A: disk 1 of 3, V1.img  D: CD cd\x01\tü", grey_on_black);
  const std::wstring text = text_of(cells);
  EXPECT_EQ(text.substr(0, 36), L"A: disk 1 of 3, V1.img  D: CD cd  ü ");
  EXPECT_EQ(text.find_last_not_of(L' '), 34u);
  for (const CHAR_INFO& cell : cells) EXPECT_EQ(cell.Attributes, 0x70);

  // A longer one loses its beginning.
  const std::string long_line = std::string(100, 'x') + " | next key inserts VORKA2.img";
  EXPECT_EQ(text_of(status_cells(long_line, grey_on_black)),
            L"\u2026" + std::wstring(49, L'x') + L" | next key inserts VORKA2.img");
}

TEST(ConsoleCellsTest, NoticeOfASmallWindowFitsItsWidth) {
  for (const int columns : {79, 40, 12, 2}) {
    SCOPED_TRACE(columns);
    const std::vector<std::wstring> lines = small_window_notice(columns, 20);
    ASSERT_FALSE(lines.empty());
    std::wstring joined;
    for (const std::wstring& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(columns - 1));
      joined += line;
    }
    EXPECT_NE(joined.find(std::to_wstring(columns)), std::wstring::npos);
  }
  EXPECT_EQ(small_window_notice(79, 20).front().substr(0, 27), L"The screen needs a console ");
  EXPECT_TRUE(small_window_notice(1, 20).empty());
}

}  // namespace
}  // namespace host
