// The virtual terminal is what the display tests trust; these pin down the
// behaviour of real terminals it must reproduce.
#include "support/virtual_terminal.h"

#include <gtest/gtest.h>

namespace {

using test_support::Pen;
using test_support::Rgb;
using test_support::VirtualTerminal;

TEST(VirtualTerminal, WaitsAtTheLastColumnAndWrapsWithTheNextGlyph) {
  VirtualTerminal terminal(3, 4);
  // From column 3 of 4, a and b fill the row and c goes to the start of the next.
  terminal.feed("\x1b[1;3Habc");
  EXPECT_EQ(terminal.row_text(0), "  ab");
  EXPECT_EQ(terminal.row_text(1), "c");
  EXPECT_EQ(terminal.cursor_row(), 1);
  EXPECT_EQ(terminal.cursor_column(), 1);

  terminal.feed("\x1b[3;4Hx");  // the bottom-right cell: no scroll yet
  EXPECT_EQ(terminal.scrolled_lines(), 0);
  EXPECT_EQ(terminal.cursor_column(), 3);
  // The wait left by x is dropped, so y overwrites x in the corner instead of scrolling.
  terminal.feed("\x1b[3;4Hy");  // CUP ends the wait
  EXPECT_EQ(terminal.scrolled_lines(), 0);
  terminal.feed("z");  // the next glyph scrolls
  EXPECT_EQ(terminal.scrolled_lines(), 1);
  // The scroll pushed "  ab" off the top and moved each remaining row up by one.
  EXPECT_EQ(terminal.row_text(0), "c");
  EXPECT_EQ(terminal.row_text(1), "   y");
  EXPECT_EQ(terminal.row_text(2), "z");
  EXPECT_TRUE(terminal.problems().empty());
}

TEST(VirtualTerminal, KeepsThePenOfEachGlyph) {
  VirtualTerminal terminal(2, 10);
  // The first sequence sets bold and both 24-bit colours at once, so each colour must use up
  // exactly its five parameters. The last three bytes are one UTF-8 character, written after a
  // reset.
  terminal.feed("\x1b[1;38;2;255;85;0;48;2;0;0;170ma\x1b[22;5mb\x1b[25;4;7mc\x1b[0m\xE2\x95\x94");
  const Rgb orange{255, 85, 0}, blue{0, 0, 170};
  Pen a;
  a.foreground = orange;
  a.background = blue;
  a.bold = true;
  // Each expected pen starts from the one before, because SGR changes only the attributes it
  // names.
  Pen b = a;
  b.bold = false;
  b.blink = true;
  Pen c = b;
  c.blink = false;
  c.underline = c.reverse = true;
  EXPECT_EQ(terminal.cell(0, 0).pen, a);
  EXPECT_EQ(terminal.cell(0, 1).pen, b);
  EXPECT_EQ(terminal.cell(0, 2).pen, c);
  EXPECT_EQ(terminal.cell(0, 3).pen, Pen{});
  EXPECT_EQ(terminal.cell(0, 3).glyph, "╔");
  EXPECT_TRUE(terminal.problems().empty());
}

TEST(VirtualTerminal, TakesPaletteColoursAndTheLineDrawingSet) {
  VirtualTerminal terminal(2, 12);
  // 31 is entry 1 and 104 is entry 12. The second sequence mixes a palette foreground with a
  // 24-bit background, which must replace the entry 12 set before. 39 and 49 then bring back the
  // defaults.
  terminal.feed("\x1b[31;104ma\x1b[38;5;203;48;2;0;0;170mb\x1b[39;49mc");
  Pen a;
  a.foreground_entry = 1;
  a.background_entry = 12;
  Pen b;
  b.foreground_entry = 203;
  b.background = Rgb{0, 0, 170};
  EXPECT_EQ(terminal.cell(0, 0).pen, a);
  EXPECT_EQ(terminal.cell(0, 1).pen, b);
  EXPECT_EQ(terminal.cell(0, 2).pen, Pen{});

  // As G0 (xterm's acsc), and as G1 shifted in and out (a VT100's).
  terminal.feed("\r\n\x1b(0lqkA\x1b(Bq\x1b)0\x0exa\x0fx");
  // l, q and k are drawn as lines, but A lies below 5Fh and stays a letter. After ESC ( B, q is
  // plain again. SO then shows x and a from G1, and SI returns to G0 for the last x.
  EXPECT_EQ(terminal.row_text(1), "┌─┐Aq│▒x");
  EXPECT_TRUE(terminal.problems().empty());
}

TEST(VirtualTerminal, ErasesAndSwitchesScreens) {
  VirtualTerminal terminal(3, 5);
  // The cursor ends on the h, at row 1, column 2, so erasing to the end of the line leaves "fg".
  terminal.feed("abcde\r\nfghij\r\nklmno\x1b[2;3H\x1b[K");
  EXPECT_EQ(terminal.row_text(1), "fg");
  terminal.feed("\x1b[1K");
  EXPECT_EQ(terminal.row_text(1), "");
  terminal.feed("\x1b[?1049h\x1b[?25lzz");
  EXPECT_TRUE(terminal.alternate_screen());
  EXPECT_EQ(terminal.row_text(0), "");
  // The alternate screen starts blank but takes over the cursor, so zz begins at column 2.
  EXPECT_EQ(terminal.row_text(1), "  zz");
  terminal.feed("\x1b[2J\x1b[?1049l\x1b[?25h");
  EXPECT_FALSE(terminal.alternate_screen());
  // The 2J wiped only the alternate screen, and leaving it restores the cursor saved on entry, not
  // the place after zz.
  EXPECT_EQ(terminal.row_text(0), "abcde");
  EXPECT_EQ(terminal.cursor_row(), 1);
  EXPECT_EQ(terminal.cursor_column(), 2);
  EXPECT_TRUE(terminal.cursor_visible());
  terminal.feed("\x1b[?2026h");
  EXPECT_TRUE(terminal.synchronized_output());
  // Row 1 is blank already, so it is row 2 that shows the erasing reaches the end of the screen.
  terminal.feed("\x1b[J");
  EXPECT_EQ(terminal.row_text(1), "");
  EXPECT_EQ(terminal.row_text(2), "");
  EXPECT_EQ(terminal.row_text(0), "abcde");
  EXPECT_TRUE(terminal.problems().empty());
}

TEST(VirtualTerminal, MovesTheCursorRelativelyAndStopsAtTheEdges) {
  struct Case {
    const char* moves;  // from row 3, column 5 (1-based) of a 5 x 10 terminal
    int row, column;    // 0-based
  };
  // Each row holds one move and the place it must reach. A count of 0 moves by one, as in the 0B
  // case, and large counts stop at the edge: 9A from row 2 ends at row 0.
  const Case cases[] = {
      {"\x1b[A", 1, 4},   {"\x1b[2A", 0, 4},  {"\x1b[9A", 0, 4},  {"\x1b[B", 3, 4},
      {"\x1b[0B", 3, 4},  {"\x1b[9B", 4, 4},  {"\x1b[C", 2, 5},   {"\x1b[3C", 2, 7},
      {"\x1b[99C", 2, 9}, {"\x1b[D", 2, 3},   {"\x1b[9D", 2, 0},  {"\x1b[G", 2, 0},
      {"\x1b[8G", 2, 7},  {"\x1b[99G", 2, 9}, {"\x1b[d", 0, 4},   {"\x1b[5d", 4, 4},
      {"\x1b[99d", 4, 4}, {"\b\b", 2, 2},     {"\r\x1b[B", 3, 0}, {"\x1b[2B\x1b[2D", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.moves)));
    VirtualTerminal terminal(5, 10);
    terminal.feed("\x1b[3;5H");
    terminal.feed(c.moves);
    EXPECT_EQ(terminal.cursor_row(), c.row);
    EXPECT_EQ(terminal.cursor_column(), c.column);
    // The glyph shows that the next character really lands where the cursor is reported.
    terminal.feed("x");
    EXPECT_EQ(terminal.cell(c.row, c.column).glyph, "x");
    EXPECT_TRUE(terminal.problems().empty());
  }
}

TEST(VirtualTerminal, RefusesMovesThatTerminalsMakeDifferentlyWhileWaitingToWrap) {
  for (std::string_view move : {"\b", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[2d"}) {
    VirtualTerminal terminal(3, 4);
    // Writing in the last column is what starts the wait to wrap.
    terminal.feed("\x1b[1;4Hx");
    terminal.feed(move);
    EXPECT_FALSE(terminal.problems().empty()) << testing::PrintToString(std::string(move));
  }
  // These say where to go whatever the terminal's column.
  for (std::string_view move : {"\r", "\x1b[2G", "\x1b[2;2H"}) {
    VirtualTerminal terminal(3, 4);
    terminal.feed("\x1b[1;4Hx");
    terminal.feed(move);
    // Had the wait survived the move, y would first have wrapped to the next row.
    terminal.feed("y");
    EXPECT_EQ(terminal.scrolled_lines(), 0);
    EXPECT_TRUE(terminal.problems().empty()) << testing::PrintToString(std::string(move));
  }
}

TEST(VirtualTerminal, ListsWhatItDoesNotUnderstand) {
  // One input for each kind of refusal, among them an unknown final byte, mode or character set, a
  // colour above 255, a broken UTF-8 character and a control byte inside a CSI. The ESC 7 literal
  // is in two pieces because "\x1b7" would be read as a single hex escape.
  for (std::string_view bytes : {"\x1b[5n", "\x1b[?7l", "\x1b[38;5;300m",
                                 "\x1b"
                                 "7",
                                 "\x07", "\xC3(", "\xFF", "\x1b[1\x07", "\x1b(A"}) {
    VirtualTerminal terminal(2, 10);
    terminal.feed(bytes);
    EXPECT_FALSE(terminal.problems().empty()) << testing::PrintToString(std::string(bytes));
  }
}

}  // namespace
