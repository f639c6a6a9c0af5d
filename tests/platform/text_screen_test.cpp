// The text-screen library over the hosted PC's video memory: writing,
// scrolling, the range rules, the attribute, the cursor and key echo.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/test_machine.h"

namespace {

using test::TestMachine;

TEST(TextScreen, StartsOnTheBlankScreenAtTheCursor) {
  TestMachine pc;
  const TextPosition position = get_text_position();
  EXPECT_EQ(position.row, 1);
  EXPECT_EQ(position.column, 1);
  EXPECT_EQ(get_text_colour(), 7);
  EXPECT_EQ(get_background_colour(), 0);
  EXPECT_EQ(pc.cell(1, 1), 0x0720);
  EXPECT_EQ(pc.cell(25, 80), 0x0720);
  EXPECT_EQ(video_mode(), 3);
}

TEST(TextScreen, WritesInTheCurrentAttributeAndMovesOn) {
  TestMachine pc;
  set_text_window(3, 10, 6, 20);
  set_text_colour(14);
  set_background_colour(1);
  write_text("AB\rC\nD");
  EXPECT_EQ(pc.cell(3, 10), 0x1E43);  // C over A after the carriage return
  EXPECT_EQ(pc.cell(3, 11), 0x1E42);
  EXPECT_EQ(pc.cell(4, 10), 0x1E44);  // a line feed goes to column 1
  const TextPosition position = get_text_position();
  EXPECT_EQ(position.row, 2);
  EXPECT_EQ(position.column, 2);
  // Other control codes are glyphs.
  write_text("\x07\x1b\x08");
  EXPECT_EQ(pc.text(4, 11, 13), "\x07\x1b\x08");
}

TEST(TextScreen, LastColumnWrapsAndTheLastRowScrollsOnlyTheWindow) {
  TestMachine pc;
  set_text_window(1, 1, 25, 80);
  for (int row = 1; row <= 25; ++row) {
    set_text_position(static_cast<int16_t>(row), 1);
    // Row 25 stops short of the last column, which would scroll the screen.
    write_text(std::string(row == 25 ? 79 : 80, static_cast<char>('a' + row - 1)).c_str());
  }
  set_text_window(2, 5, 4, 9);
  set_background_colour(4);
  write_text("12345");  // ends in the window's last column
  TextPosition position = get_text_position();
  EXPECT_EQ(position.row, 2);
  EXPECT_EQ(position.column, 1);

  set_text_position(3, 3);
  write_text("xyz");  // ends on the last row's last column: the window scrolls
  position = get_text_position();
  EXPECT_EQ(position.row, 3);
  EXPECT_EQ(position.column, 1);
  EXPECT_EQ(pc.text(2, 5, 9), "ccccc");  // row 3's cells moved up
  EXPECT_EQ(pc.text(3, 5, 9), "ddxyz");
  EXPECT_EQ(pc.text(4, 5, 9), "     ");
  EXPECT_EQ(pc.attribute(4, 5), 0x47);  // the new row in the current attribute
  // Outside the rectangle nothing moved.
  EXPECT_EQ(pc.text(2, 1, 4), "bbbb");
  EXPECT_EQ(pc.text(2, 10, 12), "bbb");
  EXPECT_EQ(pc.text(1, 5, 9), "aaaaa");
  EXPECT_EQ(pc.text(5, 5, 9), "eeeee");

  write_text("\n");  // a line feed on the last row scrolls too
  EXPECT_EQ(pc.text(2, 5, 9), "ddxyz");
  EXPECT_EQ(pc.text(3, 5, 9), "     ");
}

TEST(TextScreen, RangeRules) {
  TestMachine pc;
  set_text_window(10, 5, 2, 1);  // swapped: rows 2-10, columns 1-5
  set_background_colour(2);
  clear_text_window();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const bool inside = row >= 2 && row <= 10 && column <= 5;
      EXPECT_EQ(pc.attribute(row, column), inside ? 0x27 : 0x07) << row << "," << column;
    }

  struct Case {
    int16_t row, column, expected_row, expected_column;
  } positions[] = {{0, 0, 1, 1}, {-4, 3, 1, 3}, {30, 9, 9, 5}, {4, 2, 4, 2}};
  for (const Case& c : positions) {
    set_text_position(c.row, c.column);
    const TextPosition got = get_text_position();
    EXPECT_EQ(got.row, c.expected_row);
    EXPECT_EQ(got.column, c.expected_column);
  }

  set_text_window(0, -3, 99, 120);  // limited to the screen
  set_text_position(25, 80);
  EXPECT_EQ(get_text_position().row, 25);
  EXPECT_EQ(get_text_position().column, 80);
}

TEST(TextScreen, AttributeFromTheColours) {
  TestMachine pc;
  struct Case {
    int16_t text;
    int32_t background;
    int16_t text_read;
    int32_t background_read;
    uint8_t attribute;
  } cases[] = {
      {15, 1, 15, 1, 0x1F}, {16, 0, 16, 0, 0x80}, {31, 7, 31, 7, 0xFF}, {20, 2, 20, 2, 0xA4},
      {32, 0, 15, 0, 0x0F}, {-1, 0, 15, 0, 0x0F}, {7, 9, 7, 1, 0x17},   {7, -8, 7, 0, 0x07},
  };
  for (const Case& c : cases) {
    set_text_colour(c.text);
    set_background_colour(c.background);
    EXPECT_EQ(get_text_colour(), c.text_read);
    EXPECT_EQ(get_background_colour(), c.background_read);
    set_text_position(1, 1);
    write_text("x");
    EXPECT_EQ(pc.attribute(1, 1), c.attribute) << c.text << " on " << c.background;
  }
}

TEST(TextScreen, HardwareCursorFollowsTheTextPosition) {
  TestMachine pc;
  host::VideoAdapter& video = pc.machine().video();
  set_text_window(5, 10, 15, 70);
  EXPECT_EQ(video.cursor_row(), 4);
  EXPECT_EQ(video.cursor_column(), 9);
  write_text("abc");
  EXPECT_EQ(video.cursor_column(), 12);
  set_text_position(3, 7);
  EXPECT_EQ(video.cursor_row(), 6);
  EXPECT_EQ(video.cursor_column(), 15);
  clear_text_window();
  EXPECT_EQ(video.cursor_row(), 4);
  EXPECT_EQ(video.cursor_column(), 9);
}

TEST(TextScreen, EchoLandsAtTheCursorAndLeavesTheTextPosition) {
  TestMachine pc({}, "d\r\x1b[A");
  set_text_window(6, 11, 14, 69);
  set_text_colour(15);
  set_background_colour(1);
  clear_text_window();
  write_text("Drive: ");
  EXPECT_EQ(read_key_echo(), 'd');
  EXPECT_EQ(pc.cell(6, 18), 0x1F64);  // in the attribute already on the screen
  EXPECT_EQ(pc.machine().video().cursor_column(), 18);
  write_text("\nnext");
  EXPECT_EQ(pc.trimmed(6, 11, 69), "Drive: d");
  EXPECT_EQ(pc.trimmed(7, 11, 69), "next");

  // Enter moves the cursor to column 1 and changes no cell; a key without a
  // character echoes nothing.
  const auto before = pc.screen();
  EXPECT_EQ(read_key_echo(), 13);
  EXPECT_EQ(pc.machine().video().cursor_column(), 0);
  EXPECT_EQ(read_key_echo(), 0);
  EXPECT_EQ(read_key_echo(), 0x48);
  EXPECT_EQ(pc.screen(), before);
}

TEST(TextScreen, MonochromeAdapterIsModeSevenAtB000) {
  TestMachine pc({"--mono"});
  EXPECT_EQ(video_mode(), 7);
  write_video_cell(FarAddress{0xB000, 0}, 3, 0x7041);
  EXPECT_EQ(pc.cell(1, 4), 0x7041);
  EXPECT_EQ(read_video_cell(FarAddress{0xB000, 0}, 3), 0x7041);
  // Nothing answers at the colour adapter's address.
  EXPECT_EQ(read_video_cell(FarAddress{0xB800, 0}, 3), 0xFFFF);
  write_video_cell(FarAddress{0xB800, 0}, 4, 0x1F42);
  EXPECT_EQ(pc.cell(1, 5), 0x0720);
}

}  // namespace
