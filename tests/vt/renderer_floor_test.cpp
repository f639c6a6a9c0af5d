// The floor of what the renderer sends (benchmarks/renderer_floor.h) is what
// ./bench measures the renderer against: it must never be above what the
// renderer sends, and it must be what a simple change needs.
#include "renderer_floor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/host/command_line/command_line.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/interpreter.h"
#include "support/fat_image_tools.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/terminal_bytes.h"
#include "support/test_machine.h"
#include "vt/screen_changes.h"

namespace {

using bench::RendererFloor;
using host::Adapter;
using host::ScreenImage;
using host::TerminalRenderer;
using test_support::filled;

// The terminals the floor is worked out for: a modern one without REP and
// ECH, xterm-256color as its entry describes it, and one whose ECH erases in
// its own background.
std::vector<host::TerminalCapabilities> terminals() {
  host::TerminalCapabilities xterm;
  xterm.colours = host::ColourDepth::palette_256;
  xterm.repeat = xterm.erase_characters = xterm.erase_in_background = true;
  host::TerminalCapabilities own_background;
  own_background.repeat = own_background.erase_characters = true;
  return {host::TerminalCapabilities{}, xterm, own_background};
}

TEST(RendererFloor, IsNeverAboveWhatTheRendererSends) {
  for (Adapter adapter : {Adapter::colour, Adapter::monochrome}) {
    for (int rows : {25, 26}) {
      for (const host::TerminalCapabilities& terminal : terminals()) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
          SCOPED_TRACE(testing::Message() << "adapter " << static_cast<int>(adapter) << ", " << rows
                                          << " rows, colours " << static_cast<int>(terminal.colours)
                                          << ", REP " << terminal.repeat << ", bce "
                                          << terminal.erase_in_background << ", seed " << seed);
          std::mt19937 random(seed);
          TerminalRenderer renderer(adapter, terminal);
          renderer.set_terminal_size(rows, 80);
          RendererFloor floor(adapter, rows, terminal);
          ScreenImage image = filled(0x0720);
          std::string status = "A: DISK1.IMG";
          for (int step = 0; step < 60; ++step) {
            const size_t sent = renderer.update(image, status).size();
            ASSERT_LE(floor.update(image, status).total(), static_cast<long>(sent))
                << "step " << step;
            test_support::change_screen(image, status, random);
          }
        }
      }
    }
  }
}

// Changes whose cheapest bytes are plain, from a screen of grey blanks with
// the cursor at row 6, column 11: the floor is that, and the renderer sends
// no more.
TEST(RendererFloor, IsWhatASimpleChangeNeeds) {
  struct Case {
    const char* what;
    void (*change)(ScreenImage&);
    long glyphs, moves, looks, cursor_mode;
    bool repeating = false;  // on a terminal with REP and ECH that erases in the current background
  };
  const Case cases[] = {
      {"nothing", [](ScreenImage&) {}, 0, 0, 0, 0},
      {"a blank's foreground", [](ScreenImage& image) { image.cells[100] = 0x0F20; }, 0, 0, 0, 0},
      {"the cursor over two blanks",  // written over
       [](ScreenImage& image) { image.cursor_column = 12; }, 0, 2, 0, 0},
      {"the cursor far along its row",  // CHA
       [](ScreenImage& image) { image.cursor_column = 40; }, 0, 5, 0, 0},
      {"the cursor hidden", [](ScreenImage& image) { image.cursor_visible = false; }, 0, 0, 0, 6},
      {"a character under the cursor",  // written in place, then BS
       [](ScreenImage& image) { image.cells[5 * 80 + 10] = 0x0741; }, 1, 1, 0, 0},
      {"a character far away",  // CUP there, CUP back
       [](ScreenImage& image) { image.cells[20 * 80 + 60] = 0x0741; }, 1, 8 + 7, 0, 0},
      {"a word in a new look",  // CHA there, its SGR, CHA back
       [](ScreenImage& image) {
         for (int column = 30; column < 35; ++column)
           image.cells[5 * 80 + column] = static_cast<uint16_t>(0x1F00 | 'A');
       },
       5, 10, static_cast<long>(std::string_view("\x1b[38;2;255;255;255;48;2;0;0;170m").size()), 0},
      {"a box-drawing glyph",  // three bytes of UTF-8
       [](ScreenImage& image) { image.cells[5 * 80 + 10] = 0x07BA; }, 3, 1, 0, 0},
      {"a line of dashes",  // CHA there, a dash and REP 29, CHA back
       [](ScreenImage& image) {
         for (int column = 30; column < 60; ++column) image.cells[5 * 80 + column] = 0x072D;
       },
       1 + 5, 10, 0, 0, true},
      {"blanks on blue",  // CHA there, the blue, ECH 20, CHA back
       [](ScreenImage& image) {
         for (int column = 30; column < 50; ++column) image.cells[5 * 80 + column] = 0x1720;
       },
       5, 10, static_cast<long>(std::string_view("\x1b[48;2;0;0;170m").size()), 0, true},
  };
  host::TerminalCapabilities repeating;
  repeating.repeat = repeating.erase_characters = repeating.erase_in_background = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::TerminalCapabilities terminal =
        c.repeating ? repeating : host::TerminalCapabilities{};
    TerminalRenderer renderer(Adapter::colour, terminal);
    RendererFloor floor(Adapter::colour, 25, terminal);
    ScreenImage image = filled(0x0720);
    image.cursor_row = 5;
    image.cursor_column = 10;
    renderer.update(image, "");
    floor.update(image, "");
    c.change(image);
    const std::string sent = renderer.update(image, "");
    const bench::FloorBytes least = floor.update(image, "");
    EXPECT_EQ(least.glyphs, c.glyphs);
    EXPECT_EQ(least.moves, c.moves);
    EXPECT_EQ(least.looks, c.looks);
    EXPECT_EQ(least.cursor_mode, c.cursor_mode);
    EXPECT_EQ(least.brackets, least.total() > 0 ? 16 : 0);
    EXPECT_EQ(least.total(), static_cast<long>(sent.size())) << testing::PrintToString(sent);
  }
}

TEST(RendererFloor, CountsMovesOnceForEachPlaceTheCursorLeaves) {
  // A window's sides, rows 5 to 12 at columns 20 and 50, the cursor home.
  TerminalRenderer renderer(Adapter::colour);
  RendererFloor floor(Adapter::colour, 25);
  ScreenImage image = filled(0x0720);
  renderer.update(image, "");
  floor.update(image, "");
  for (int row = 5; row <= 12; ++row) {
    image.cells[row * 80 + 20] = 0x07BA;
    image.cells[row * 80 + 50] = 0x07BA;
  }
  const std::string sent = renderer.update(image, "");
  const bench::FloorBytes least = floor.update(image, "");
  // Each cell is a row from where writing another leaves the cursor (CUD or
  // CUU, and BS: 4 bytes), and so is home (a CUP, 3), but the cursor leaves
  // each of those places once: one cell comes from elsewhere, at best by a
  // CUP (7).
  EXPECT_EQ(least.moves, 15 * 4 + 7 + 3);
  EXPECT_LE(least.total(), static_cast<long>(sent.size()));
}

// The display's own bytes, and those of a renderer for each of the
// terminals, at 25 rows.
TEST(RendererFloor, IsNeverAboveWhatTheRendererSendsForAWholeBuild) {
  test_support::TempDir work;
  std::string floppies = "A=";
  for (int n = 1; n <= 3; ++n) {
    const std::string image = work.file("VORKA" + std::to_string(n) + ".img");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
    floppies += (n > 1 ? "," : "") + image;
  }
  const std::string cdrom = "D=" + test_support::shared_sample_cd().directory;
  const char* arguments[] = {"vorka-builder", "--cdrom", cdrom.c_str(), "--floppy",
                             floppies.c_str()};
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::parse_command_line(5, arguments, &options, &error)) << error;

  RendererFloor floor(Adapter::colour, 26);
  struct Other {
    TerminalRenderer renderer;
    RendererFloor floor;
  };
  std::vector<Other> others;
  for (const host::TerminalCapabilities& terminal : terminals()) {
    others.push_back({TerminalRenderer(Adapter::colour, terminal),
                      RendererFloor(Adapter::colour, 25, terminal)});
    others.back().renderer.set_terminal_size(25, 80);
  }
  int updates = 0;
  host::MachineIo io;
  io.scripted = true;
  io.keys = "da \x1b[1;5S \x1b[1;5S  ";
  io.display_sink = [&](std::string_view bytes) {
    host::Machine& machine = host::current_machine();
    ScreenImage image;
    image.cells = machine.video().all_cells();
    image.cursor_row = machine.video().cursor_row();
    image.cursor_column = machine.video().cursor_column();
    ++updates;
    EXPECT_LE(floor.update(image, machine.status_line()).total(), static_cast<long>(bytes.size()))
        << "update " << updates;
    for (size_t k = 0; k < others.size(); ++k) {
      const size_t sent = others[k].renderer.update(image, "").size();
      EXPECT_LE(others[k].floor.update(image, "").total(), static_cast<long>(sent))
          << "update " << updates << ", terminal " << k;
    }
  };
  std::unique_ptr<host::Machine> machine = host::start_machine(options, io, &error);
  ASSERT_TRUE(machine) << error;
  EXPECT_EQ(test::run_program_to_exit(), 0);
  EXPECT_GT(updates, 50);
}

}  // namespace
