// The machine's display as a person sees it: the run rendered and replayed
// into a virtual terminal.
#include <gtest/gtest.h>

#include "platform/host/video/cp437.h"
#include "platform/interpreter.h"
#include "support/test_machine.h"
#include "support/virtual_terminal.h"

namespace {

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
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(terminal.row_text(row), expected) << row;
  }
  EXPECT_EQ(terminal.cursor_row(), machine->video().cursor_row());
  EXPECT_EQ(terminal.cursor_column(), machine->video().cursor_column());
}

}  // namespace
