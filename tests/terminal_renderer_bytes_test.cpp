// How few bytes the renderer sends for a change: each look set once, short
// gaps written over instead of jumped, short moves without a CUP, and only
// the changed characters of the status line. Every update is replayed into a
// virtual terminal, which must show the screen it describes.
#include <gtest/gtest.h>

#include "platform/host/video/cp437.h"
#include "platform/host/terminal/terminal_renderer.h"
#include "support/terminal_bytes.h"
#include "support/virtual_terminal.h"

namespace {

using host::Adapter;
using host::ScreenImage;
using host::TerminalRenderer;
using test_support::count_sequences;
using test_support::filled;
using test_support::VirtualTerminal;

void set(ScreenImage& image, int row, int column, uint16_t cell) { image.cells[row * 80 + column] = cell; }

// The renderer and a terminal that has seen everything it sent.
class Screen {
 public:
  explicit Screen(const ScreenImage& start, int rows = 25) : terminal_(rows, 80) {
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
    if (!terminal_.problems().empty()) return testing::AssertionFailure() << terminal_.problems()[0];
    for (int i = 0; i < 2000; ++i)
      if (terminal_.cell(i / 80, i % 80).glyph != cp437_glyph(image.cells[i] & 0xFF))
        return testing::AssertionFailure() << "cell " << i / 80 << "," << i % 80;
    if (terminal_.cursor_row() != image.cursor_row || terminal_.cursor_column() != image.cursor_column)
      return testing::AssertionFailure() << "cursor at " << terminal_.cursor_row() << ","
                                         << terminal_.cursor_column();
    return testing::AssertionSuccess();
  }
  const VirtualTerminal& terminal() const { return terminal_; }

 private:
  TerminalRenderer renderer_{Adapter::colour};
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
    int cursor_moves;   // CUPs, the one back to the hardware cursor included
  };
  const Case cases[] = {
      {"one blank in the run's look", 0x0720, 22, 2},
      {"three blanks in the run's look", 0x0720, 24, 2},
      {"a blank in another look", 0x1720, 22, 3},
      {"a gap longer than a move", 0x0720, 40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = filled(0x0720);
    for (int column = 21; column < c.second_column; ++column) set(image, 10, column, c.gap_cell);
    Screen screen(image);
    set(image, 10, 20, 0x0741);
    set(image, 10, c.second_column, 0x0742);
    const std::string bytes = screen.send(image, "");
    EXPECT_EQ(count_sequences(bytes, 'H'), c.cursor_moves) << bytes;
    EXPECT_TRUE(screen.shows(image));
    EXPECT_EQ(screen.terminal().cell(10, 21).pen.background,
              (test_support::Rgb{0x00, 0x00, static_cast<uint8_t>(c.gap_cell == 0x1720 ? 0xAA : 0x00)}));
  }
}

TEST(TerminalRendererBytes, PutsTheCursorBackOnItsRowWithoutACup) {
  for (int cursor_column : {0, 8, 9}) {
    SCOPED_TRACE(cursor_column);
    ScreenImage image = filled(0x0720);
    image.cursor_row = 3;
    image.cursor_column = cursor_column;
    Screen screen(image);
    set(image, 3, 10, 0x0741);  // the cursor stays where it was
    const std::string bytes = screen.send(image, "");
    EXPECT_EQ(count_sequences(bytes, 'H'), 1) << bytes;  // to the cell only
    EXPECT_TRUE(screen.shows(image));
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
