// How the PC's attributes look on a VT: the colours each colour depth
// comes nearest to, and the SGR that sets them.
#include "platform/host/vt/cell_style.h"

#include <gtest/gtest.h>

namespace {

using host::Adapter;

TEST(CellStyle, ShowsThePcColoursByTheNearestOfEachColourDepth) {
  // Worked out by hand: the nearest entry of the 256-colour palette's cube
  // and greys, and the SGR colour (30-37, 90-97) of the same name.
  const int palette_entries[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                   240, 63, 83, 87, 203, 207, 227, 231};
  const int sgr_colours[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  auto sgr = [](int colour, bool foreground) {
    return std::to_string((colour < 8 ? (foreground ? 30 : 40) : (foreground ? 90 : 100)) +
                          colour % 8);
  };
  auto look = [](uint8_t attribute, host::ColourDepth depth) {
    return host::style_change(std::nullopt, host::cell_style(Adapter::colour, attribute, depth),
                              depth);
  };
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    const auto text = static_cast<uint8_t>(colour);  // on black
    EXPECT_EQ(look(text, host::ColourDepth::palette_256),
              "\x1b[0;38;5;" + std::to_string(palette_entries[colour]) + ";48;5;16m");
    EXPECT_EQ(look(text, host::ColourDepth::sixteen),
              "\x1b[0;" + sgr(sgr_colours[colour], true) + ";40m");
    EXPECT_EQ(look(text, host::ColourDepth::eight),
              std::string(colour < 8 ? "\x1b[0;" : "\x1b[0;1;") +
                  sgr(sgr_colours[colour] % 8, true) + ";40m");
    if (colour >= 8) continue;
    const auto background = static_cast<uint8_t>(colour << 4);  // black on it
    EXPECT_EQ(look(background, host::ColourDepth::palette_256),
              "\x1b[0;38;5;16;48;5;" + std::to_string(palette_entries[colour]) + "m");
    EXPECT_EQ(look(background, host::ColourDepth::sixteen),
              "\x1b[0;30;" + sgr(sgr_colours[colour], false) + "m");
  }
}

// Where no colour can show it: the monochrome adapter's few looks, and a
// colour screen on a terminal without colours.
TEST(CellStyle, LooksWithoutColoursAreBoldUnderlineReverseAndBlink) {
  enum : int { plain = 0, bold = 1, underline = 2, blink = 4, reverse = 8 };
  struct Case {
    Adapter adapter;
    uint8_t attribute;
    int look;
    bool hidden;
  } cases[] = {
      {Adapter::monochrome, 0x07, plain, false},
      {Adapter::monochrome, 0x0F, bold, false},
      {Adapter::monochrome, 0x01, underline, false},
      {Adapter::monochrome, 0x70, reverse, false},
      {Adapter::monochrome, 0xF0, blink | reverse, false},
      {Adapter::monochrome, 0x00, plain, true},
      {Adapter::monochrome, 0x88, plain, true},
      {Adapter::colour, 0x07, plain, false},
      {Adapter::colour, 0x0E, bold, false},   // bright text
      {Adapter::colour, 0x08, plain, false},  // dark grey is no bolder than grey
      {Adapter::colour, 0x70, reverse, false},
      {Adapter::colour, 0x1F, bold, false},
      {Adapter::colour, 0x11, plain, true},  // text the colour of its background
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attribute});
    host::CellStyle style;
    style.bold = (c.look & bold) != 0;
    style.underline = (c.look & underline) != 0;
    style.blink = (c.look & blink) != 0;
    style.reverse = (c.look & reverse) != 0;
    EXPECT_EQ(host::cell_style(c.adapter, c.attribute, host::ColourDepth::none), style);
    EXPECT_EQ(host::hides_text(c.adapter, c.attribute, host::ColourDepth::none), c.hidden);
  }
}

}  // namespace
