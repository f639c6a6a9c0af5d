// The renderer is checked the way a person would check it: its bytes are
// replayed into a virtual terminal, which must then show the PC's screen.
#include "platform/host/vt/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "platform/host/video/cp437.h"
#include "support/terminal_bytes.h"
#include "support/virtual_terminal.h"
#include "vt/screen_changes.h"

namespace {

using host::Adapter;
using host::ScreenImage;
using host::TerminalRenderer;
using test_support::count_sequences;
using test_support::filled;
using test_support::Pen;
using test_support::Rgb;
using test_support::VirtualTerminal;

// DEC private mode 2026: a terminal that knows it holds back painting between the two, so that an
// update appears as one picture. is_well_formed expects the first as the very start of an update
// and the second as its very end.
constexpr std::string_view begin_synchronized = "\x1b[?2026h";
constexpr std::string_view end_synchronized = "\x1b[?2026l";

// How a PC shows each attribute, as the terminal should show it.
Pen expected_pen(Adapter adapter, uint8_t attribute) {
  // Indexed by an attribute's colour bits: 1 is blue, 2 green, 4 red, and 8 brightens. Entry 6 is
  // brown, with green at 55h, and not the dark yellow the bits alone would give. Attribute 4Eh is
  // thus FFFF55h on AA0000h.
  static constexpr Rgb colours[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  Pen pen;
  // The top bit means blink on both adapters, which leaves three bits for the background: 8Fh is
  // blinking white on black, not white on a bright background.
  pen.blink = (attribute & 0x80) != 0;
  if (adapter == Adapter::colour) {
    pen.foreground = colours[attribute & 0x0F];
    pen.background = colours[(attribute >> 4) & 0x07];
    return pen;
  }
  // The monochrome adapter in the terminal's own colours.
  switch (attribute & 0x77) {
    // The mask drops blink and intensity, so four attributes land here. Returning a new Pen also
    // discards the blink set above, since an invisible cell has nothing to blink.
    case 0x00:  // invisible: 00h 08h 80h 88h, drawn as blanks
      return Pen{};
    // 70h, 78h, F0h and F8h: reverse keeps the blink bit but takes no bold, so 78h looks the same
    // as 70h.
    case 0x70: pen.reverse = true; return pen;
    default:
      // Attributes other than the invisible and reverse ones look like plain text here, even 17h.
      // Only 01h, 09h, 81h and 89h are underlined; 09h is both bold and underlined.
      pen.bold = (attribute & 0x08) != 0;
      pen.underline = (attribute & 0x77) == 0x01;
      return pen;
  }
}

std::string_view expected_glyph(Adapter adapter, uint16_t cell) {
  // The same test as the invisible case in expected_pen, on the high byte of the cell; the two
  // must agree. It holds for monochrome only: on the colour adapter 0041h is still an A, black on
  // black.
  const bool invisible = adapter == Adapter::monochrome && (cell & 0x7700) == 0;
  return invisible ? " " : cp437_glyph(cell & 0xFF);
}

// Whether a person sees the same in both cells: blanks (a space, a no-break
// space) show nothing of their foreground outside reverse video.
bool looks_alike(test_support::Cell shown, const test_support::Cell& expected) {
  // In reverse video the foreground fills the cell, so a reversed space is not blank.
  auto blank = [](const test_support::Cell& cell) {
    return (cell.glyph == " " || cell.glyph == "\xC2\xA0") && !cell.pen.reverse;
  };
  // Copies into `shown`, which is a copy itself, the parts a blank does not show. The comparison
  // below then still notices a different background: 0F20h looks like 0720h, but 1720h does not.
  if (blank(shown) && blank(expected)) {
    shown.glyph = expected.glyph;
    shown.pen.foreground = expected.pen.foreground;
    shown.pen.foreground_entry = expected.pen.foreground_entry;
    shown.pen.bold = expected.pen.bold;
  }
  return shown == expected;
}

// What a terminal shows of the screen: `rows` of its rows from `first_row`,
// but for the terminal's row `covered` (a warning there), if any.
struct View {
  // The defaults show the whole screen; -1 matches no row, so nothing is covered.
  int first_row = 0, rows = 25, covered = -1;
};

// Compares only the 80 columns and the rows of the view, and reports the first difference.
// Whatever lies outside, such as a status line or a covered row, needs a check of its own.
testing::AssertionResult shows(const VirtualTerminal& terminal, const ScreenImage& image,
                               Adapter adapter, View view = {}) {
  for (int row = 0; row < view.rows; ++row) {
    if (row == view.covered) continue;
    for (int column = 0; column < 80; ++column) {
      // The terminal's row is moved by the view's first row: with first_row 1, the bottom row 23
      // of a 24-row terminal shows the screen's row 24.
      const uint16_t cell = image.cells[(row + view.first_row) * 80 + column];
      const test_support::Cell& shown = terminal.cell(row, column);
      const test_support::Cell expected{std::string(expected_glyph(adapter, cell)),
                                        expected_pen(adapter, static_cast<uint8_t>(cell >> 8))};
      if (!looks_alike(shown, expected))
        return testing::AssertionFailure()
               << "cell " << std::hex << cell << " at row " << std::dec << row << " column "
               << column << " shows '" << shown.glyph << "'";
    }
  }
  const int cursor_row = image.cursor_row - view.first_row;
  // A cursor that the view cannot show must be hidden, not parked elsewhere. On 24 rows with a
  // warning, a cursor on the screen's row 24 falls on the terminal's row 23, which the warning
  // covers, so it must be invisible.
  const bool cursor_in_view = image.cursor_visible && cursor_row >= 0 && cursor_row < view.rows &&
                              cursor_row != view.covered;
  if (terminal.cursor_visible() != cursor_in_view)
    return testing::AssertionFailure() << "cursor visibility";
  // The position counts only while the cursor shows, because the renderer sends nothing for the
  // moves of a hidden one.
  if (cursor_in_view &&
      (terminal.cursor_row() != cursor_row || terminal.cursor_column() != image.cursor_column))
    return testing::AssertionFailure()
           << "cursor at " << terminal.cursor_row() << "," << terminal.cursor_column();
  return testing::AssertionSuccess();
}

// Checks one update, which the terminal must already have been fed. Do not pass an empty update
// for a terminal with synchronized output: it lacks the two marks and fails, which is why the
// random tests check for empty first.
testing::AssertionResult is_well_formed(std::string_view bytes, const VirtualTerminal& terminal,
                                        const host::TerminalCapabilities& capabilities = {}) {
  // Must match in both directions: the marks are required where the terminal takes them, and an
  // update wrapped in them is refused where it does not.
  const bool synchronized =
      bytes.starts_with(begin_synchronized) && bytes.ends_with(end_synchronized);
  if (synchronized != capabilities.synchronized_output)
    return testing::AssertionFailure() << "synchronized output where the terminal "
                                       << (synchronized ? "does not take it" : "takes it");
  if (!capabilities.utf8 &&
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }))
    return testing::AssertionFailure() << "UTF-8 where the locale has none";
  if (!terminal.problems().empty())
    return testing::AssertionFailure() << "terminal did not understand: " << terminal.problems()[0];
  // The renderer addresses rows by number, so one scrolled line would put the rows out of step
  // with what it believes is there.
  if (terminal.scrolled_lines() != 0) return testing::AssertionFailure() << "the terminal scrolled";
  if (terminal.synchronized_output()) return testing::AssertionFailure() << "still synchronized";
  // Letters sent by a later update would come out as line-drawing characters.
  if (terminal.line_drawing()) return testing::AssertionFailure() << "left in the line-drawing set";
  return testing::AssertionSuccess();
}

// Every character and every attribute somewhere on the screen.
ScreenImage all_codes() {
  ScreenImage image;
  // The attribute is the cell's number modulo 256 and the character seven times that. As 7 is odd,
  // the characters also run through all 256 codes before they repeat. Cell 40 is 2818h: attribute
  // 40, character 280 - 256 = 24.
  for (int i = 0; i < 2000; ++i)
    image.cells[i] = static_cast<uint16_t>((i % 256) << 8 | (i * 7 % 256));
  return image;
}

// Rows count from 0, so this is the 26th, just under the screen's 25; the terminal needs at least
// 26 rows.
std::string status_row_text(const VirtualTerminal& terminal) { return terminal.row_text(25); }

// The status line as 80 columns show it: a longer one loses its beginning.
std::string shown_status(const std::string& status) {
  // Counts bytes as columns, which holds for ASCII text. Of 100 characters the last 79 stay, and
  // the ellipsis takes the 80th column.
  return status.size() <= 80 ? status : "\u2026" + status.substr(status.size() - 79);
}

// The view a terminal of `rows` rows has of `image`, as a person expects it:
// on 24 rows the screen's last row drops off while it is blank and the cursor
// is elsewhere, else the first does, unless the cursor is on it; a warning
// takes the bottom row where no row is spare.
View expected_view(const ScreenImage& image, int rows, bool warning,
                   Adapter adapter = Adapter::colour) {
  View view;
  // A terminal of 30 rows still shows 25 of the screen, one of 24 shows 24.
  view.rows = std::min(rows, 25);
  // From 26 rows on, the warning has the row under the screen and covers nothing; on 25 rows it
  // covers row 24, on 24 rows row 23.
  if (warning && rows < 26) view.covered = view.rows - 1;
  // With 25 rows or more nothing has to drop off. On 24, a visible cursor on the first row holds
  // the view at the top, even if there is text on the last row.
  if (rows > 24 || (image.cursor_visible && image.cursor_row == 0)) return view;
  // Blankness is judged by what the cell looks like, not by its code. An invisible monochrome
  // 0041h therefore counts as blank, while a space on a blue background does not.
  auto seen = [adapter](uint16_t cell) {
    return test_support::Cell{std::string(expected_glyph(adapter, cell)),
                              expected_pen(adapter, static_cast<uint8_t>(cell >> 8))};
  };
  // A visible cursor makes the last row worth showing even if its 80 cells are blank.
  bool last_row_blank = !(image.cursor_visible && image.cursor_row == 24);
  for (int column = 0; column < 80; ++column)
    last_row_blank =
        last_row_blank && looks_alike(seen(image.cells[24 * 80 + column]), seen(0x0720));
  view.first_row = last_row_blank ? 0 : 1;
  return view;
}

// A terminal with REP and ECH that erases in the current background, as
// xterm's entry has them.
host::TerminalCapabilities repeating_terminal(
    host::ColourDepth colours = host::ColourDepth::direct) {
  host::TerminalCapabilities capabilities;
  capabilities.colours = colours;
  capabilities.repeat = capabilities.erase_characters = capabilities.erase_in_background = true;
  return capabilities;
}

// One renderer and one terminal live through the 40 steps of a run, so an error left on the
// terminal by one update is still there to be found after the next. The screen changes at the end
// of a step, after the checks.
TEST(TerminalRenderer, ReplayingTheUpdatesShowsEachScreen) {
  struct Size {
    int rows, columns;
  };
  for (Adapter adapter : {Adapter::colour, Adapter::monochrome}) {
    for (const bool repeating : {false, true}) {
      // One size for each layout: a row too few for the screen, an exact fit, a row to spare for
      // the status line, and a terminal larger in both directions.
      for (Size size : {Size{24, 80}, Size{25, 80}, Size{26, 80}, Size{30, 100}}) {
        for (unsigned seed = 1; seed <= 30; ++seed) {
          SCOPED_TRACE(testing::Message()
                       << "adapter " << static_cast<int>(adapter) << ", " << size.rows << " x "
                       << size.columns << ", seed " << seed << (repeating ? ", REP and ECH" : ""));
          // Seeded from the loop, so the seed in a failure's trace is enough to repeat that run.
          std::mt19937 random(seed);
          TerminalRenderer renderer(
              adapter, repeating ? repeating_terminal() : host::TerminalCapabilities{});
          // The renderer learns the size only from this call, so it must be given the same size as
          // the virtual terminal.
          renderer.set_terminal_size(size.rows, size.columns);
          VirtualTerminal terminal(size.rows, size.columns);
          ScreenImage image = all_codes();
          std::string status = "A: DISK1.IMG";
          bool warning = false;
          for (int step = 0; step < 40; ++step) {
            const std::string bytes = renderer.update(image, status, warning);
            // A random change may alter nothing that shows, and then no bytes are due.
            if (!bytes.empty()) {
              terminal.feed(bytes);
              ASSERT_TRUE(is_well_formed(bytes, terminal)) << "step " << step;
            }
            const View view = expected_view(image, size.rows, warning, adapter);
            ASSERT_TRUE(shows(terminal, image, adapter, view)) << "step " << step;
            // The text sits under the screen if there is a row for it, else on the row a warning
            // covers. Without either this is -1, and there is no status to compare.
            const int status_row = size.rows > 25 ? 25 : view.covered;
            if (status_row >= 0) {
              ASSERT_EQ(terminal.row_text(status_row), shown_status(status)) << "step " << step;
            }
            // Asking again with the same input must yield nothing, which shows that the renderer
            // has remembered all it just sent.
            ASSERT_EQ(renderer.update(image, status, warning), "") << "step " << step;
            test_support::change_screen(image, status, random);
            // Turns about once in six steps, so that a warning usually stands through several
            // screen changes before it goes.
            if (random() % 6 == 0) warning = !warning;
          }
        }
      }
    }
  }
}

// Whatever the terminal can show, the updates leave it as one redraw would.
TEST(TerminalRenderer, UpdatesAddUpToARedrawOnEveryKindOfTerminal) {
  using host::ColourDepth;
  auto terminal = [](ColourDepth colours, bool utf8, std::string_view line_drawing_kind = "",
                     bool synchronized = true) {
    host::TerminalCapabilities capabilities;
    capabilities.colours = colours;
    capabilities.utf8 = utf8;
    capabilities.synchronized_output = synchronized;
    // ESC ( 0 swaps the line-drawing set into G0 itself, and ESC ( B puts ASCII back, so nothing
    // has to be set up first.
    if (line_drawing_kind == "G0") {  // as xterm
      capabilities.line_drawing = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
      capabilities.enter_line_drawing = "\x1b(0";
      capabilities.leave_line_drawing = "\x1b(B";
    } else if (line_drawing_kind == "G1") {  // as a VT100
      // The set is loaded into G1 by the enabling string; after that the single bytes SO and SI
      // switch to it and back. Without the enabling string, SO would not select the line-drawing
      // set.
      capabilities.line_drawing = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
      capabilities.enable_line_drawing = "\x1b(B\x1b)0";
      capabilities.enter_line_drawing = "\x0e";
      capabilities.leave_line_drawing = "\x0f";
    }
    return capabilities;
  };
  const host::TerminalCapabilities terminals[] = {
      terminal(ColourDepth::palette_256, true),      terminal(ColourDepth::sixteen, true),
      terminal(ColourDepth::eight, true, "", false), terminal(ColourDepth::none, true),
      terminal(ColourDepth::direct, false, "G0"),    terminal(ColourDepth::eight, false, "G1"),
      terminal(ColourDepth::palette_256, false),  // ASCII only
      repeating_terminal(ColourDepth::palette_256),  repeating_terminal(ColourDepth::none),
  };
  // Here the renderer may not count on ECH to paint blanks in a coloured background, though it has
  // the sequence.
  host::TerminalCapabilities erasing_in_its_own =
      terminal(ColourDepth::sixteen, true);  // ECH, no bce
  erasing_in_its_own.erase_characters = true;
  // REP together with line drawing: a repeated character may be one from the line-drawing set.
  host::TerminalCapabilities repeating_ascii = terminal(ColourDepth::direct, false, "G0");
  repeating_ascii.repeat = repeating_ascii.erase_characters = true;
  for (Adapter adapter : {Adapter::colour, Adapter::monochrome}) {
    std::vector<host::TerminalCapabilities> all(std::begin(terminals), std::end(terminals));
    all.push_back(erasing_in_its_own);
    all.push_back(repeating_ascii);
    for (const host::TerminalCapabilities& capabilities : all) {
      for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message()
                     << "adapter " << static_cast<int>(adapter) << ", colours "
                     << static_cast<int>(capabilities.colours) << ", UTF-8 " << capabilities.utf8
                     << ", line drawing " << !capabilities.line_drawing.empty() << ", REP "
                     << capabilities.repeat << ", ECH " << capabilities.erase_characters
                     << ", seed " << seed);
        std::mt19937 random(seed);
        TerminalRenderer renderer(adapter, capabilities);
        renderer.set_terminal_size(26, 80);
        VirtualTerminal terminal(26, 80);
        ScreenImage image = all_codes();
        // The accents are two bytes each in UTF-8. On the terminals without it they must be
        // replaced, or is_well_formed finds bytes above 7Fh.
        std::string status = "A: DISK1.IMG  B: \xC3\xA9t\xC3\xA9";
        for (int step = 0; step < 30; ++step) {
          const std::string bytes = renderer.update(image, status);
          terminal.feed(bytes);
          if (!bytes.empty()) {
            ASSERT_TRUE(is_well_formed(bytes, terminal, capabilities)) << "step " << step;
          }

          // A new renderer knows nothing of its terminal, so its first update draws everything.
          // Its result serves as the reference because expected_pen knows only full colours, not
          // what fewer colours or plain ASCII make of a cell.
          TerminalRenderer fresh(adapter, capabilities);
          fresh.set_terminal_size(26, 80);
          VirtualTerminal redrawn(26, 80);
          redrawn.feed(fresh.update(image, status));
          // All 26 rows, so that leftovers of an earlier status line are found too.
          for (int row = 0; row < 26; ++row)
            for (int column = 0; column < 80; ++column)
              ASSERT_TRUE(looks_alike(terminal.cell(row, column), redrawn.cell(row, column)))
                  << "step " << step << ", row " << row << ", column " << column << ": '"
                  << terminal.cell(row, column).glyph << "', redrawn '"
                  << redrawn.cell(row, column).glyph << "'";
          ASSERT_EQ(terminal.cursor_visible(), redrawn.cursor_visible()) << "step " << step;
          if (image.cursor_visible) {
            ASSERT_EQ(terminal.cursor_row(), redrawn.cursor_row()) << "step " << step;
            ASSERT_EQ(terminal.cursor_column(), redrawn.cursor_column()) << "step " << step;
          }
          test_support::change_screen(image, status, random);
        }
      }
    }
  }
}

TEST(TerminalRenderer, SendsOneChangedCellInAFewDozenBytes) {
  TerminalRenderer renderer(Adapter::colour);
  VirtualTerminal terminal(25, 80);
  ScreenImage image = filled(0x1F20);
  const std::string redraw = renderer.update(image, "");
  terminal.feed(redraw);

  // Cell 1000, at row 12 and column 40 counted from 0.
  image.cells[12 * 80 + 40] = 0x1F41;  // a character, same attribute
  const std::string same_attribute = renderer.update(image, "");
  terminal.feed(same_attribute);
  image.cells[3 * 80 + 7] = 0x4E41;  // a new attribute too
  const std::string new_attribute = renderer.update(image, "");
  terminal.feed(new_attribute);

  // The redraw spends at least a byte on each of the 2000 cells. The small updates have a fixed
  // cost: the synchronized marks take 16 bytes and a move such as ESC [13;41H takes 8. Yellow on
  // red in direct colour adds 33 if both colours are set, hence the higher second limit.
  EXPECT_GT(redraw.size(), 2000u);
  EXPECT_LE(same_attribute.size(), 48u);
  EXPECT_LE(new_attribute.size(), 96u);
  EXPECT_TRUE(shows(terminal, image, Adapter::colour));
}

TEST(TerminalRenderer, SendsTheAttributeOfAUniformScreenOnce) {
  for (Adapter adapter : {Adapter::colour, Adapter::monochrome}) {
    TerminalRenderer renderer(adapter);
    const std::string bytes = renderer.update(filled(0x0720), "");
    EXPECT_EQ(count_sequences(bytes, 'm'), 2);   // the reset before clearing, then the attribute
    EXPECT_EQ(count_sequences(bytes, 'H'), 26);  // each row's start, then the cursor
  }
}

TEST(TerminalRenderer, ChangesOnlyTheStyleThatDiffers) {
  TerminalRenderer renderer(Adapter::colour);
  ScreenImage image = filled(0x0741);
  // Sets the baseline, so that the next update holds differences only. Nothing is replayed here;
  // the test reads the bytes.
  renderer.update(image, "");
  image.cells[0] = 0x0F41;  // only the foreground differs
  image.cells[1] = 0x8F41;  // then only blink
  const std::string bytes = renderer.update(image, "");
  // The foreground goes from AAAAAAh to FFFFFFh, blink comes on for the second cell, and the
  // background stays black throughout, so no 48;2 sequence may appear.
  EXPECT_NE(bytes.find("\x1b[38;2;255;255;255m"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\x1b[5m"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("48;2"), std::string::npos) << bytes;
}

TEST(TerminalRenderer, WritesARunOfChangedCellsAfterOneCursorMove) {
  TerminalRenderer renderer(Adapter::colour);
  VirtualTerminal terminal(25, 80);
  ScreenImage image = filled(0x0720);
  terminal.feed(renderer.update(image, ""));
  // Forty neighbouring cells, columns 20 to 59 of one row. Moving to each of them separately would
  // give 40 moves or more.
  for (int column = 20; column < 60; ++column) image.cells[10 * 80 + column] = 0x0741;
  const std::string bytes = renderer.update(image, "");
  terminal.feed(bytes);
  EXPECT_EQ(count_sequences(bytes, 'H'), 2);  // to the run, back to the cursor
  EXPECT_TRUE(shows(terminal, image, Adapter::colour));
}

TEST(TerminalRenderer, PlacesShowsAndHidesTheCursorOnlyWhenItChanges) {
  TerminalRenderer renderer(Adapter::colour);
  VirtualTerminal terminal(25, 80);
  ScreenImage image = filled(0x0720);
  terminal.feed(renderer.update(image, ""));

  image.cursor_row = 5;
  image.cursor_column = 10;
  const std::string move = renderer.update(image, "");
  terminal.feed(move);
  // The terminal counts from 1, so row 5, column 10 becomes 6;11. No cell and no attribute is sent
  // along.
  EXPECT_EQ(move, "\x1b[?2026h\x1b[6;11H\x1b[?2026l");

  image.cursor_visible = false;
  const std::string hide = renderer.update(image, "");
  terminal.feed(hide);
  EXPECT_EQ(count_sequences(hide, 'l'), 2);  // ?25l and the end of synchronized output
  EXPECT_FALSE(terminal.cursor_visible());
  // A move of the hidden cursor costs nothing now, but showing it again must also bring it to row
  // 20, which the last check makes sure of.
  image.cursor_row = 20;
  EXPECT_EQ(renderer.update(image, ""), "");

  image.cursor_visible = true;
  terminal.feed(renderer.update(image, ""));
  EXPECT_TRUE(shows(terminal, image, Adapter::colour));
}

TEST(TerminalRenderer, ShowsANoticeOnASmallTerminalAndRedrawsWhenItGrows) {
  struct Size {
    int rows, columns;
  };
  // Too small both ways, one row short, one column short, and one with hardly any room for the
  // notice itself.
  for (Size size : {Size{20, 60}, Size{23, 80}, Size{24, 79}, Size{3, 30}}) {
    SCOPED_TRACE(testing::Message() << size.rows << " x " << size.columns);
    TerminalRenderer renderer(Adapter::colour);
    VirtualTerminal terminal(25, 80);
    ScreenImage image = all_codes();
    terminal.feed(renderer.update(image, ""));

    terminal.resize(size.rows, size.columns);
    renderer.set_terminal_size(size.rows, size.columns);
    const std::string notice = renderer.update(image, "");
    terminal.feed(notice);
    ASSERT_TRUE(is_well_formed(notice, terminal));
    // Joined with a space between rows, so that a phrase broken at a blank on a narrow terminal is
    // still found.
    std::string text;
    for (int row = 0; row < size.rows; ++row) text += terminal.row_text(row) + " ";
    EXPECT_NE(text.find("80 x 24"), std::string::npos) << text;
    EXPECT_NE(text.find("Ctrl-C quits"), std::string::npos) << text;
    // The notice names columns first, the other way round from set_terminal_size: 24 rows of 79
    // columns read "79 x 24".
    EXPECT_NE(text.find(std::to_string(size.columns) + " x " + std::to_string(size.rows)),
              std::string::npos)
        << text;
    // While the notice stands, changes to the screen send nothing. This one must still appear in
    // the redraw after the terminal has grown.
    image.cells[0] = 0x0741;
    EXPECT_EQ(renderer.update(image, ""), "");

    terminal.resize(25, 80);
    renderer.set_terminal_size(25, 80);
    const std::string redraw = renderer.update(image, "");
    terminal.feed(redraw);
    ASSERT_TRUE(is_well_formed(redraw, terminal));
    EXPECT_TRUE(shows(terminal, image, Adapter::colour));
  }
}

TEST(TerminalRenderer, DrawsTheStatusLineInReverseUnderTheScreen) {
  TerminalRenderer renderer(Adapter::colour);
  renderer.set_terminal_size(26, 80);
  VirtualTerminal terminal(26, 80);
  const ScreenImage image = filled(0x1720);
  terminal.feed(
      renderer.update(image, "A: DISK1.IMG  B: \xC3\xA9t\xC3\xA9  Ctrl-F4: next diskette"));
  EXPECT_EQ(status_row_text(terminal),
            "A: DISK1.IMG  B: \xC3\xA9t\xC3\xA9  Ctrl-F4: next diskette");
  // The bar spans the full width, past the end of the text, and must not take over the blue
  // background of the screen above it.
  for (int column = 0; column < 80; ++column) {
    EXPECT_TRUE(terminal.cell(25, column).pen.reverse) << column;
    EXPECT_FALSE(terminal.cell(25, column).pen.background) << column;
  }

  const std::string shorter = renderer.update(image, "A: (none)");
  terminal.feed(shorter);
  // The rest of the longer text has to be blanked, not just overwritten at its start.
  EXPECT_EQ(status_row_text(terminal), "A: (none)");
  EXPECT_EQ(count_sequences(shorter, 'H'), 2);  // the status line only, then the cursor

  // Controls in a medium's name, C0 and C1 (as UTF-8), are blanks.
  const std::string controls = renderer.update(image,
                                               "A: \x1b[2J\xC2\x9B"
                                               "2J\xC2\x85.IMG \xC2\xA0\xC3\xA9");
  terminal.feed(controls);
  // U+009B is the one-character form of ESC [, so passed through it could start a control sequence
  // from within a file name.
  EXPECT_EQ(controls.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(controls.find("\xC2\x85"), std::string::npos);
  // One blank for each control: ESC leaves two blanks after "A:", and the "[2J" behind it becomes
  // plain text. The no-break space, U+00A0, lies just past the C1 range and stays.
  EXPECT_EQ(status_row_text(terminal), "A:  [2J 2J .IMG \xC2\xA0\xC3\xA9");

  // Too long: shortened from the left, so that the hint at its end stays.
  const std::string longer = "A: " + std::string(100, 'x') + ".img  | next key inserts V2.img";
  const std::string bytes = renderer.update(image, longer);
  terminal.feed(bytes);
  ASSERT_TRUE(is_well_formed(bytes, terminal));
  // The text has 134 characters, so the first 55 go and the ellipsis stands for them.
  EXPECT_EQ(status_row_text(terminal), "\u2026" + longer.substr(longer.size() - 79));
  EXPECT_TRUE(shows(terminal, image, Adapter::colour));
  // Without UTF-8 by three dots; a character of several bytes counts once.
  host::TerminalCapabilities ascii;
  ascii.utf8 = false;
  TerminalRenderer ascii_renderer(Adapter::colour, ascii);
  ascii_renderer.set_terminal_size(26, 80);
  VirtualTerminal ascii_terminal(26, 80);
  const std::string accented = std::string(90, 'x') + "\xC3\xA9t\xC3\xA9 inserts V2.img";
  ascii_terminal.feed(ascii_renderer.update(image, accented));
  // Three dots leave 77 columns. The text from the first accent on takes 18, as each accent
  // becomes one question mark, and so 59 of the 90 x remain; counting bytes would leave only 57.
  EXPECT_EQ(status_row_text(ascii_terminal), "..." + std::string(59, 'x') + "?t? inserts V2.img");
}

TEST(TerminalRenderer, LeavesOutTheStatusLineWhenTheTerminalHasNoRowForIt) {
  for (int rows : {24, 25}) {
    TerminalRenderer renderer(Adapter::colour);
    renderer.set_terminal_size(rows, 80);
    renderer.update(filled(0x0720), "A: DISK1.IMG");
    // Only the status differs, and it is not shown on these sizes, so there is nothing to send.
    EXPECT_EQ(renderer.update(filled(0x0720), "A: DISK2.IMG"), "") << rows;
  }
}

// Without a row to spare, a warning takes the view's bottom row while it
// stands; the screen's row comes back when it goes. With one, it is the
// status line under the screen.
TEST(TerminalRenderer, AWarningTakesTheBottomRowWhileItStands) {
  const std::string warning = "A: still holds the diskette just written";
  for (int rows : {24, 25, 26}) {
    SCOPED_TRACE(rows);
    TerminalRenderer renderer(Adapter::colour);
    renderer.set_terminal_size(rows, 80);
    VirtualTerminal terminal(rows, 80);
    ScreenImage image = all_codes();
    // Away from the first and last rows, so that the cursor has no say in which rows a 24-row
    // terminal shows.
    image.cursor_row = 10;
    // all_codes leaves text on this row, which would move the view down on 24 rows.
    for (int column = 0; column < 80; ++column) image.cells[24 * 80 + column] = 0x0720;
    terminal.feed(renderer.update(image, "A: DISK1.IMG"));
    const int bottom = std::min(rows, 26) - 1;
    EXPECT_TRUE(shows(terminal, image, Adapter::colour, expected_view(image, rows, false)));

    const std::string shown = renderer.update(image, warning, true);
    terminal.feed(shown);
    ASSERT_TRUE(is_well_formed(shown, terminal));
    EXPECT_EQ(terminal.row_text(bottom), warning);
    EXPECT_TRUE(terminal.cell(bottom, 0).pen.reverse);
    EXPECT_TRUE(shows(terminal, image, Adapter::colour, expected_view(image, rows, true)));

    // The image has not changed since the warning came, so the renderer has to bring back the
    // covered row although no cell of it differs from the last update.
    const std::string gone = renderer.update(image, "A: DISK1.IMG", false);
    terminal.feed(gone);
    ASSERT_TRUE(is_well_formed(gone, terminal));
    EXPECT_TRUE(shows(terminal, image, Adapter::colour, expected_view(image, rows, false)));
    if (rows == 26) {
      EXPECT_EQ(terminal.row_text(25), "A: DISK1.IMG");
    }
  }
}

// On 24 rows: the screen's last row drops off while it is blank; text on it,
// or the cursor there, moves the view down a row, unless the cursor is on
// the first. Moving, the view sends only the cells that differ from what
// each position showed.
TEST(TerminalRenderer, ShowsTwentyFourRowsOfTheScreenOnATerminalOfTwentyFour) {
  auto row_of = [](const VirtualTerminal& terminal, int row) { return terminal.row_text(row); };
  ScreenImage image = filled(0x0720);
  // Labels the first 24 rows "row1" to "row24", so that the terminal's top row tells where the
  // view starts. Two trailing blanks make even the shortest label six characters, enough for the
  // inner loop.
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column < 6; ++column)
      image.cells[row * 80 + column] =
          static_cast<uint16_t>(0x0700 | ("row" + std::to_string(row + 1) + "  ")[column]);
  image.cursor_row = 12;
  // The steps build on one another: they change the same image in this order, so a step inserted
  // or moved alters the start of those after it.
  struct Step {
    const char* what;
    std::function<void(ScreenImage&)> change;
    const char* top;  // the terminal's first row
  } steps[] = {
      {"row 25 blank", [](ScreenImage&) {}, "row1"},
      {"text on row 25",
       [](ScreenImage& i) {
         // The E is still there in the next step, where the cursor on the first row outweighs it.
         i.cells[24 * 80] = 0x0745;
         i.cursor_row = 24;
       },
       "row2"},
      {"the cursor on row 1", [](ScreenImage& i) { i.cursor_row = 0; }, "row1"},
      {"the cursor back on row 25",
       [](ScreenImage& i) {
         i.cursor_row = 24;
         i.cursor_column = 5;
       },
       "row2"},
      {"row 25 blank again, cursor elsewhere",
       [](ScreenImage& i) {
         i.cells[24 * 80] = 0x0720;
         i.cursor_row = 3;
       },
       "row1"},
      {"only the cursor on row 25", [](ScreenImage& i) { i.cursor_row = 24; }, "row2"},
      {"a coloured blank on row 25",
       [](ScreenImage& i) {
         // The cursor leaves the last row in the same step, so this one blue cell in the last
         // column is all that keeps the view down.
         i.cells[24 * 80 + 79] = 0x1720;
         i.cursor_row = 5;
       },
       "row2"},
  };
  TerminalRenderer renderer(Adapter::colour);
  renderer.set_terminal_size(24, 80);
  VirtualTerminal terminal(24, 80);
  // Each step has to change something the terminal shows, since is_well_formed refuses an empty
  // update.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(image);
    const std::string bytes = renderer.update(image, "");
    terminal.feed(bytes);
    ASSERT_TRUE(is_well_formed(bytes, terminal));
    EXPECT_EQ(row_of(terminal, 0), step.top);
    EXPECT_TRUE(shows(terminal, image, Adapter::colour, expected_view(image, 24, false)));
  }
}

TEST(TerminalRenderer, RedrawsEverythingAfterInvalidate) {
  TerminalRenderer renderer(Adapter::monochrome);
  renderer.set_terminal_size(30, 100);
  const ScreenImage image = all_codes();
  // These bytes are thrown away: the renderer now believes the screen is drawn, while the terminal
  // below never received it. Without invalidate the next update would be empty.
  renderer.update(image, "");
  renderer.invalidate();
  VirtualTerminal terminal(30, 100);
  // One piece lies within the screen's 80 x 25 area and one outside it, at row 29, column 90.
  // Rewriting the cells would remove only the first, so the redraw must clear the whole terminal.
  terminal.feed("\x1b[1;1Hgarbage\x1b[29;90Hgarbage");
  const std::string bytes = renderer.update(image, "");
  terminal.feed(bytes);
  ASSERT_TRUE(is_well_formed(bytes, terminal));
  EXPECT_TRUE(shows(terminal, image, Adapter::monochrome));
  EXPECT_EQ(terminal.row_text(28), "");
}

}  // namespace
