// The machine's display as a person sees it: the run rendered and replayed
// into a virtual terminal.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/command_line/command_line.h"
#include "platform/host/video/cp437.h"
#include "platform/host/vt/vt_key_source.h"
#include "platform/interpreter.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/test_machine.h"
#include "support/virtual_terminal.h"

namespace {

// Every chunk of output is fed to a virtual terminal, and what that terminal ends up showing is
// compared with the machine's video memory. It has 26 rows, one more than the 25 of the PC's
// screen, and only those 25 are compared.
TEST(Display, ReplayedFramesShowTheScreenOfTheMachine) {
  test_support::VirtualTerminal terminal(26, 80);
  size_t updates = 0;
  host::MachineOptions options;
  host::MachineIo io;
  io.scripted = true;
  io.display_sink = [&](std::string_view bytes) {
    terminal.feed(bytes);
    ++updates;
  };
  std::string error;
  std::unique_ptr<host::Machine> machine = host::start_machine(options, io, &error);
  ASSERT_TRUE(machine);
  EXPECT_EQ(test::run_program_to_exit(), host::exit_keys_ended);  // at the CD question
  EXPECT_TRUE(terminal.problems().empty());
  // Frames were shown while the windows grew, not only at the key wait.
  EXPECT_GT(updates, 10u);
  for (int row = 0; row < 25; ++row) {
    std::string expected;
    for (int column = 0; column < 80; ++column)
      expected += cp437_glyph(machine->video().cell(row * 80 + column) & 0xFF);
    // Trailing blanks are dropped to match the terminal's row text. On a blank row the search
    // finds nothing and returns npos, which wraps to 0 when 1 is added, so the whole string is
    // erased.
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(terminal.row_text(row), expected) << row;
  }
  EXPECT_EQ(terminal.cursor_row(), machine->video().cursor_row());
  EXPECT_EQ(terminal.cursor_column(), machine->video().cursor_column());
}

// A home's display as the machine pushes frames to it.
class FrameLog : public host::DisplaySink {
 public:
  // Frames are stored as copies, so that the first and the last can still be compared after the
  // run.
  void present(const host::ScreenFrame& frame) override { frames.push_back(frame); }
  bool active() const override { return true; }
  bool fits() const override { return true; }
  void finish(bool) override {}

  std::vector<host::ScreenFrame> frames;
};

TEST(Display, IsPushedTheCellsTheCursorAndTheStatusLine) {
  FrameLog display;
  // The key source, like the display, is handed over by pointer. Both are declared before the
  // machine and so outlive it.
  host::ScriptKeySource keys("\x1b[1;5Sx");  // Ctrl-F4, then a key
  host::MachineHome home;
  home.display = &display;
  home.keys = &keys;
  home.scripted = true;
  host::MachineOptions options;
  const char* arguments[] = {"vorka-builder", "--floppy", "A=,"};
  std::string error;
  ASSERT_TRUE(host::parse_command_line(3, arguments, &options, &error)) << error;
  const std::unique_ptr<host::Machine> machine = host::Machine::start(options, home, &error);
  ASSERT_TRUE(machine) << error;
  write_text("Press a key");
  machine->video().set_cursor(3, 7);
  // This single call covers both frames: the machine handles Ctrl-F4 while waiting and goes on
  // waiting, and the x then ends the read.
  read_key();
  ASSERT_GE(display.frames.size(), 2u) << "one at the wait, one after the change";
  // Comparing old frames with the present screen works because the text and the cursor were set
  // before the wait and nothing changes them later. A frame pushed before set_cursor would fail
  // the cursor check.
  for (const host::ScreenFrame& frame : display.frames) {
    EXPECT_EQ(frame.cells, machine->video().all_cells());
    EXPECT_EQ(frame.cursor_row, machine->video().cursor_row());
    EXPECT_EQ(frame.cursor_column, machine->video().cursor_column());
    EXPECT_FALSE(frame.status.warning);
  }
  // The list's entries, and the hint beside them.
  EXPECT_EQ(display.frames.front().status.drives, "A: disk 1 of 2, no diskette");
  EXPECT_EQ(display.frames.front().status.text,
            "A: disk 1 of 2, no diskette  | Ctrl-F4: next diskette");
  EXPECT_EQ(display.frames.back().status.drives, "A: disk 2 of 2, no diskette");
}

}  // namespace
