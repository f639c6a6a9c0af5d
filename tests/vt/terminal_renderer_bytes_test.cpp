// How few bytes the renderer sends for a change: each look set once, short
// gaps written over instead of jumped, the shortest cursor moves, nothing for
// what looks the same, REP and ECH where the terminal has them, and only the
// changed characters of the status line. Every update is replayed into a
// virtual terminal, which must show the screen it describes.
#include <gtest/gtest.h>

#include "platform/host/video/cp437.h"
#include "platform/host/vt/terminal_renderer.h"
#include "support/terminal_bytes.h"
#include "support/virtual_terminal.h"

namespace {

using host::Adapter;
using host::ScreenImage;
using host::TerminalRenderer;
using test_support::count_sequences;
using test_support::filled;
using test_support::VirtualTerminal;

void set(ScreenImage& image, int row, int column, uint16_t cell) {
  image.cells[row * 80 + column] = cell;
}

// The renderer and a terminal that has seen everything it sent.
class Screen {
 public:
  explicit Screen(const ScreenImage& start, int rows = 25,
                  const host::TerminalCapabilities& capabilities = {})
      : renderer_(Adapter::colour, capabilities), terminal_(rows, 80) {
    renderer_.set_terminal_size(rows, 80);
    send(start, "");
  }
  std::string send(const ScreenImage& image, std::string_view status) {
    const std::string bytes = renderer_.update(image, status);
    terminal_.feed(bytes);
    return bytes;
  }
  // The glyphs the terminal shows are those of `image`, the cursor is its.
  testing::AssertionResult shows(const ScreenImage& image) const {
    if (!terminal_.problems().empty())
      return testing::AssertionFailure() << terminal_.problems()[0];
    for (int i = 0; i < 2000; ++i)
      if (terminal_.cell(i / 80, i % 80).glyph != cp437_glyph(image.cells[i] & 0xFF))
        return testing::AssertionFailure() << "cell " << i / 80 << "," << i % 80;
    if (terminal_.cursor_row() != image.cursor_row ||
        terminal_.cursor_column() != image.cursor_column)
      return testing::AssertionFailure()
             << "cursor at " << terminal_.cursor_row() << "," << terminal_.cursor_column();
    return testing::AssertionSuccess();
  }
  const VirtualTerminal& terminal() const { return terminal_; }

 private:
  TerminalRenderer renderer_;
  VirtualTerminal terminal_;
};

TEST(TerminalRendererBytes, SetsEachLookOnceForAGrowingWindowFrame) {
  ScreenImage image = filled(0x0720);
  Screen screen(image);
  // A frame in one look around a body in another, row by row: in screen
  // order the looks alternate twice a row.
  for (int row = 5; row <= 12; ++row) {
    set(image, row, 20, 0x07BA);
    for (int column = 21; column < 40; ++column) set(image, row, column, 0x1F20);
    set(image, row, 40, 0x07BA);
  }
  image.cursor_row = 6;
  image.cursor_column = 21;
  const std::string bytes = screen.send(image, "");
  EXPECT_EQ(count_sequences(bytes, 'm'), 1) << bytes;  // the body's; the frame's is the terminal's
  EXPECT_TRUE(screen.shows(image));
  EXPECT_EQ(screen.terminal().cell(7, 30).pen.background, (test_support::Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(screen.terminal().cell(7, 40).pen.background, (test_support::Rgb{0x00, 0x00, 0x00}));
}

TEST(TerminalRendererBytes, WritesOverAShortGapOnlyInTheRunsLook) {
  struct Case {
    const char* what;
    uint16_t gap_cell;
    int second_column;  // the first changed cell is at column 20
    bool written_over;  // else jumped by a move
  };
  const Case cases[] = {
      {"one blank in the run's look", 0x0720, 22, true},
      {"three blanks in the run's look", 0x0720, 24, true},
      {"a blank in another look", 0x1720, 22, false},
      {"a gap longer than a move", 0x0720, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = filled(0x0720);
    for (int column = 21; column < c.second_column; ++column) set(image, 10, column, c.gap_cell);
    Screen screen(image);
    set(image, 10, 20, 0x0741);
    set(image, 10, c.second_column, 0x0742);
    const std::string bytes = screen.send(image, "");
    const size_t first = bytes.find('A'), second = bytes.find('B');
    ASSERT_LT(first, second) << bytes;
    const std::string between = bytes.substr(first + 1, second - first - 1);
    if (c.written_over) {
      EXPECT_EQ(between, std::string(static_cast<size_t>(c.second_column - 21), ' '));
    } else {
      EXPECT_EQ(between.find(' '), std::string::npos) << between;
      EXPECT_EQ(count_sequences(between, 'm'), 0) << between;
    }
    EXPECT_TRUE(screen.shows(image));
    EXPECT_EQ(
        screen.terminal().cell(10, 21).pen.background,
        (test_support::Rgb{0x00, 0x00, static_cast<uint8_t>(c.gap_cell == 0x1720 ? 0xAA : 0x00)}));
  }
}

// A line of one ASCII glyph, a frame's edge of one box-drawing glyph, and
// a line of text ending in blanks.
TEST(TerminalRendererBytes, RepeatsAnAsciiGlyphAndErasesABlankEndWhereTheTerminalHasThem) {
  host::TerminalCapabilities xterm;  // rep, ech and bce, as its terminfo entry has them
  xterm.repeat = xterm.erase_characters = xterm.erase_in_background = true;
  host::TerminalCapabilities no_bce = xterm;
  no_bce.erase_in_background = false;
  const host::TerminalCapabilities tmux;  // neither
  std::string edge = "╔";
  for (int i = 0; i < 30; ++i) edge += "═";  // never repeated: not all terminals repeat UTF-8
  edge += "╗";
  struct Case {
    const char* what;
    host::TerminalCapabilities terminal;
    uint8_t look;
    std::string line, text;  // as sent
  } cases[] = {
      {"REP and ECH", xterm, 0x1F, "<-\x1b[29b>", "AB\x1b[20X"},
      {"no ECH of a colour it does not erase in", no_bce, 0x1F, "<-\x1b[29b>", "AB \x1b[19b"},
      {"no ECH of blinking blanks", xterm, 0x9F, "<-\x1b[29b>", "AB \x1b[19b"},
      {"neither", tmux, 0x1F, "<" + std::string(30, '-') + ">", "AB" + std::string(20, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = filled(0x0720);
    Screen screen(image, 25, c.terminal);
    const uint16_t look = static_cast<uint16_t>(c.look << 8);
    set(image, 3, 10, look | '<');
    for (int column = 11; column <= 40; ++column) set(image, 3, column, look | '-');
    set(image, 3, 41, look | '>');
    set(image, 5, 10, look | 0xC9);
    for (int column = 11; column <= 40; ++column) set(image, 5, column, look | 0xCD);
    set(image, 5, 41, look | 0xBB);
    set(image, 10, 10, look | 'A');
    set(image, 10, 11, look | 'B');
    for (int column = 12; column < 32; ++column) set(image, 10, column, look | ' ');
    const std::string bytes = screen.send(image, "");
    for (const std::string& sent : {c.line, edge, c.text})
      EXPECT_NE(bytes.find(sent), std::string::npos)
          << testing::PrintToString(sent) << " in " << testing::PrintToString(bytes);
    EXPECT_TRUE(screen.shows(image));
    for (int column = 12; column < 32; ++column)
      EXPECT_EQ(screen.terminal().cell(10, column).pen.background,
                (test_support::Rgb{0x00, 0x00, 0xAA}))
          << column;
  }
}

TEST(TerminalRendererBytes, MovesTheCursorByTheShortestSequence) {
  struct Case {
    int from_row, from_column, to_row, to_column;
    const char* move;
  };
  const Case cases[] = {
      {3, 10, 3, 11, "\x1b[C"},         // CUF, its 1 left out
      {3, 10, 3, 8, "\b\b"},            // BS is shorter than CUB
      {3, 40, 3, 35, "\x1b[5D"},        // CUB is shorter than five BS and CHA
      {3, 10, 3, 0, "\r"},              // CR
      {3, 60, 3, 65, "\x1b[5C"},        // CUF is shorter than CHA
      {3, 40, 3, 3, "\x1b[4G"},         // CHA is shorter than CUB
      {3, 10, 4, 10, "\x1b[B"},         // CUD
      {20, 40, 0, 40, "\x1b[d"},        // VPA is shorter than CUU
      {20, 40, 18, 38, "\x1b[2A\b\b"},  // CUU, then across
      {3, 10, 4, 0, "\x1b[5H"},         // CUP, as short as CUD and CR
      {3, 10, 10, 50, "\x1b[11;51H"},   // CUP is shorter than two moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from_row << "," << c.from_column << " to " << c.to_row << "," << c.to_column);
    ScreenImage image = filled(0x07B1);  // a glyph of three bytes: none is written over
    image.cursor_row = c.from_row;
    image.cursor_column = c.from_column;
    Screen screen(image);
    set(image, c.to_row, c.to_column, 0x0741);
    image.cursor_column = c.to_column + 1;  // where writing leaves it
    image.cursor_row = c.to_row;
    EXPECT_EQ(screen.send(image, ""), "\x1b[?2026h" + std::string(c.move) + "A\x1b[?2026l");
    EXPECT_TRUE(screen.shows(image));
  }
}

TEST(TerminalRendererBytes, MovesRightByWritingOverCellsInTheTerminalsLook) {
  struct Case {
    const char* what;
    uint16_t between;  // the cells at columns 10 to 12
    const char* bytes;
  };
  const Case cases[] = {
      {"blanks in its look", 0x0720, "   A"},
      {"blanks of another foreground", 0x0F20, "   A"},
      {"another background", 0x1720, "\x1b[3CA"},
      {"glyphs of three bytes", 0x07B1, "\x1b[3CA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = filled(0x0720);
    for (int column = 10; column <= 12; ++column) set(image, 3, column, c.between);
    image.cursor_row = 3;
    image.cursor_column = 10;
    Screen screen(image);
    set(image, 0, 0, 0x0778);  // the terminal is left in grey on black
    screen.send(image, "");
    set(image, 3, 13, 0x0741);
    image.cursor_column = 14;
    EXPECT_EQ(screen.send(image, ""), "\x1b[?2026h" + std::string(c.bytes) + "\x1b[?2026l");
    EXPECT_TRUE(screen.shows(image));
    EXPECT_EQ(
        screen.terminal().cell(3, 11).pen.background,
        (test_support::Rgb{0x00, 0x00, static_cast<uint8_t>(c.between == 0x1720 ? 0xAA : 0x00)}));
  }
}

TEST(TerminalRendererBytes, PutsTheCursorBackOnItsRowWithoutACup) {
  struct Case {
    int cursor_column;
    const char* bytes;  // the cell is at column 10
  };
  const Case cases[] = {
      {0, "\x1b[11GA\r"},
      {8, "\x1b[2CA\b\b\b"},
      {9, "\x1b[CA\b\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor_column);
    ScreenImage image = filled(0x07B1);
    image.cursor_row = 3;
    image.cursor_column = c.cursor_column;
    Screen screen(image);
    set(image, 3, 10, 0x0741);  // the cursor stays where it was
    EXPECT_EQ(screen.send(image, ""), "\x1b[?2026h" + std::string(c.bytes) + "\x1b[?2026l");
    EXPECT_TRUE(screen.shows(image));
  }
}

TEST(TerminalRendererBytes, LeavesOutAChangeOfForegroundOnABlankCell) {
  struct Case {
    Adapter adapter;
    uint8_t from, to;  // attributes
    bool shows;
    bool hides_text = false;  // of `to`
  };
  const Case cases[] = {
      {Adapter::colour, 0x17, 0x1E, false},            // yellow on blue
      {Adapter::colour, 0x17, 0x27, true},             // on green
      {Adapter::colour, 0x17, 0x97, true},             // blinking
      {Adapter::monochrome, 0x07, 0x0F, false},        // bright
      {Adapter::monochrome, 0x07, 0x00, false, true},  // invisible: drawn as blanks
      {Adapter::monochrome, 0x07, 0x01, true},         // underlined
      {Adapter::monochrome, 0x07, 0x70, true},         // reverse
  };
  for (const Case& c : cases) {
    for (uint8_t character : {0x00, 0x20, 0xFF}) {
      SCOPED_TRACE(testing::Message()
                   << "adapter " << static_cast<int>(c.adapter) << ", " << int{c.from} << " to "
                   << int{c.to} << ", character " << int{character});
      TerminalRenderer renderer(c.adapter);
      ScreenImage image = filled(static_cast<uint16_t>(c.from << 8 | character));
      renderer.update(image, "");
      image.cells[5] = static_cast<uint16_t>(c.to << 8 | character);
      EXPECT_EQ(renderer.update(image, "").empty(), !c.shows);
      image.cells[5] = static_cast<uint16_t>(c.to << 8 | 'A');  // it shows unless hidden
      EXPECT_EQ(renderer.update(image, "").empty(), c.hides_text);
    }
  }
}

TEST(TerminalRendererBytes, SendsOnlyTheChangedCharactersOfTheStatusLine) {
  const ScreenImage image = filled(0x0720);
  Screen screen(image, 26);
  screen.send(image, "A: VORKA1.IMG  | Ctrl-F4: next diskette");
  const std::string bytes = screen.send(image, "A: VORKA2.IMG  | Ctrl-F4: next diskette");
  EXPECT_NE(bytes.find('2'), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("VORKA"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("Ctrl"), std::string::npos) << bytes;
  EXPECT_EQ(screen.terminal().row_text(25), "A: VORKA2.IMG  | Ctrl-F4: next diskette");
  EXPECT_TRUE(screen.terminal().cell(25, 9).pen.reverse);
  EXPECT_TRUE(screen.shows(image));
}

}  // namespace
