// What each kind of terminal gets, from its terminfo entry: the bytes of a
// first redraw's start and of one change, a light red on blue "╔═é" at row
// 3, column 4, or why the screen cannot be drawn on it at all.
#include "platform/host/terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/host/vt/terminal_renderer.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/terminal_bytes.h"

namespace {

using host::TerminalEnvironment;

// Entries the system's database lacks, built with tic into a folder of the
// test's own that TERMINFO names while it runs.
constexpr const char* own_entries =
    "rgb-test|says it takes 24-bit colour,\n\tRGB, use=xterm-256color,\n"
    "sixteen-test|sixteen colours,\n\tcolors#16, use=xterm,\n"
    "sync-test|says it takes synchronized output,\n"
    "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh%;, use=pcansi,\n";

class TerminalCapabilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before tic reads it.
    std::ofstream(entries.file("entries.src")) << own_entries;
    // With -x, tic keeps capabilities outside the standard set, here RGB and Sync; without it they
    // would be dropped and rgb-test and sync-test would look like the entries they build on.
    ASSERT_EQ(test_support::run_command("tic -x -o " + entries.file("db") + " " +
                                        entries.file("entries.src"))
                  .exit_status,
              0);
    // Entries that this folder lacks, such as linux or vt100, must still be found: the cases count
    // on the search going on to the system's database.
    setenv("TERMINFO", entries.file("db").c_str(), 1);
  }
  void TearDown() override { unsetenv("TERMINFO"); }

  // A new fixture is made for each test, so each compiles its own database. TearDown runs before
  // this member is destroyed, so TERMINFO is unset while the folder's object still exists.
  test_support::TempDir entries;
};

struct Rendered {
  std::string redraw, change;
};

// The first update of a new renderer draws the whole screen, the second only what differs from it,
// which is why the three cells are set between the two. A cell is attribute and character: 0x1CC9
// is background 1 (blue), foreground 12 (light red), character 0xC9. Index 2 * 80 + 3 is row 3,
// column 4 counted from 1, hence the "3;4H" in the expected bytes.
Rendered render(const host::TerminalCapabilities& terminal) {
  host::TerminalRenderer renderer(host::Adapter::colour, terminal);
  host::ScreenImage image = test_support::filled(0x0720);
  Rendered bytes;
  bytes.redraw = renderer.update(image, "");
  image.cells[2 * 80 + 3] = 0x1CC9;  // ╔
  image.cells[2 * 80 + 4] = 0x1CCD;  // ═
  image.cells[2 * 80 + 5] = 0x1C82;  // é
  bytes.change = renderer.update(image, "");
  return bytes;
}

TEST_F(TerminalCapabilitiesTest, EachTerminalGetsWhatItsEntrySays) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool utf8_locale;
    const char* redraw_start;  // or the error
    // Null marks a terminal that must be refused. Otherwise the same light red depends on the
    // colours at hand: 255;85;85 with 24 bits, 203 of 256, 91 of sixteen, and bold plus 31 with
    // eight. Without UTF-8 the frame goes out as the letters l and q in the line-drawing set, and
    // é as a plain e.
    const char* change;
    bool no_color = false;
  } cases[] = {
      // NO_COLOR: no colour sequence on any terminal, only the looks without colours.
      {"xterm-256color", "truecolor", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1m╔═é\x1b[H\x1b[?2026l", true},
      {"linux", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1m╔═é\x1b[H\x1b[?2026l", true},
      {"xterm-256color", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[38;5;203;48;5;19m╔═é\x1b[H\x1b[?2026l"},
      {"xterm-256color", "truecolor", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[38;2;255;85;85;48;2;0;0;170m╔═é\x1b[H\x1b[?2026l"},
      {"xterm-256color", "24bit", false, "\x1b[?2026h\x1b(B\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[38;2;255;85;85;48;2;0;0;170m\x1b(0lq\x1b(Be\x1b[H\x1b[?2026l"},
      {"rgb-test", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[38;2;255;85;85;48;2;0;0;170m╔═é\x1b[H\x1b[?2026l"},
      {"sixteen-test", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[91;44m╔═é\x1b[H\x1b[?2026l"},
      {"xterm", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1;31;44m╔═é\x1b[H\x1b[?2026l"},
      {"screen", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1;31;44m╔═é\x1b[H\x1b[?2026l"},
      {"linux", "", false, "\x1b[?2026h\x1b)0\x0f\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1;31;44m\x0elq\x0f"
       "e\x1b[H\x1b[?2026l"},
      {"vt100", "", false, "\x1b[?2026h\x1b(B\x1b)0\x0f\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1m\x0elq\x0f"
       "e\x1b[H\x1b[?2026l"},
      {"pcansi", "", true, "\x1b[0m\x1b[2J", "\x1b[3;4H\x1b[1;31;44m╔═é\x1b[H"},
      {"sync-test", "", true, "\x1b[?2026h\x1b[0m\x1b[2J",
       "\x1b[?2026h\x1b[3;4H\x1b[1;31;44m╔═é\x1b[H\x1b[?2026l"},
      {"dumb", "truecolor", true, "TERM=dumb: this terminal cannot move its cursor", nullptr},
      {"vt52", "", true, "TERM=vt52: this terminal does not move its cursor the ANSI way", nullptr},
      {"no-such-terminal", "", true, "TERM=no-such-terminal: no such terminal type in terminfo",
       nullptr},
      {"", "", true, "TERM is not set: the terminal type is unknown", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.colorterm + (c.utf8_locale ? " UTF-8" : " C") +
                 (c.no_color ? " NO_COLOR" : ""));
    std::string error;
    const std::optional<host::TerminalCapabilities> terminal = host::describe_terminal(
        TerminalEnvironment{c.term, c.colorterm, c.utf8_locale, c.no_color}, &error);
    if (c.change == nullptr) {
      EXPECT_FALSE(terminal);
      EXPECT_EQ(error, c.redraw_start);
      // A refused terminal has no capabilities to render with.
      continue;
    }
    ASSERT_TRUE(terminal) << error;
    const Rendered bytes = render(*terminal);
    // Only the start is compared, as the rest of the redraw is beside the point here. A redraw
    // shorter than expected just gives a shorter string and fails. PrintToString escapes the
    // control bytes, so a failure message can be read and does not act on the terminal running the
    // test.
    EXPECT_EQ(
        testing::PrintToString(bytes.redraw.substr(0, std::string_view(c.redraw_start).size())),
        testing::PrintToString(std::string(c.redraw_start)));
    EXPECT_EQ(testing::PrintToString(bytes.change), testing::PrintToString(std::string(c.change)));
  }
}

// REP and ECH come only from the entry: under tmux, whose entry has
// neither, a line of dashes and blanks goes out as before.
TEST_F(TerminalCapabilitiesTest, RepeatsAndErasesWhereTheEntryHasRepAndEch) {
  struct Case {
    const char* term;
    bool repeat, erase, erase_in_background;
    // REP repeats the character before it, so one dash and "19b" make 20. The blanks may go out as
    // an erase only where erasing fills with the current background, or they would not turn blue.
    std::string change;  // 20 dashes, then 20 blanks on blue, at row 3, column 4
  } cases[] = {
      {"xterm-256color", true, true, true,
       "\x1b[?2026h\x1b[3;4H-\x1b[19b\x1b[48;5;19m\x1b[20X\x1b[H\x1b[?2026l"},
      {"linux", false, true, true,
       "\x1b[?2026h\x1b[3;4H" + std::string(20, '-') + "\x1b[44m\x1b[20X\x1b[H\x1b[?2026l"},
      {"tmux-256color", false, false, false,
       "\x1b[?2026h\x1b[3;4H" + std::string(20, '-') + "\x1b[48;5;19m" + std::string(20, ' ') +
           "\x1b[H\x1b[?2026l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::string error;
    const std::optional<host::TerminalCapabilities> terminal =
        host::describe_terminal(TerminalEnvironment{c.term, "", true}, &error);
    ASSERT_TRUE(terminal) << error;
    EXPECT_EQ(terminal->repeat, c.repeat);
    EXPECT_EQ(terminal->erase_characters, c.erase);
    EXPECT_EQ(terminal->erase_in_background, c.erase_in_background);
    host::TerminalRenderer renderer(host::Adapter::colour, *terminal);
    host::ScreenImage image = test_support::filled(0x0720);
    // This draws the blank screen and drops the bytes, so that the next update holds the change
    // alone.
    renderer.update(image, "");
    // Columns 3 to 22 and 23 to 42, counted from 0, are 20 cells each. The dashes keep the look
    // 0x07 of the blank screen, so no colour sequence comes before them; the blanks need one for
    // blue.
    for (int column = 3; column < 23; ++column) image.cells[2 * 80 + column] = 0x072D;
    for (int column = 23; column < 43; ++column) image.cells[2 * 80 + column] = 0x1720;
    const std::string change = renderer.update(image, "");
    EXPECT_EQ(testing::PrintToString(change), testing::PrintToString(std::string(c.change)));
  }
}

}  // namespace
