// The machine's report (its exit messages) goes to the sink its home gives,
// once the process ends.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <string>

#include "platform/drives.h"
#include "platform/host/command_line/command_line.h"
#include "platform/host/machine/machine.h"
#include "platform/host/vt/vt_key_source.h"
#include "platform/interpreter.h"
#include "support/fat_image_tools.h"
#include "support/headless_home.h"
#include "support/kill_before_write.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

TEST(MachineReport, TheExitMessagesReachTheHomesSinkAtTheEnd) {
  struct Case {
    std::string keys;
    int status;
    std::string report;
  } cases[] = {
      {"", host::exit_keys_ended, "vorka-builder: key input ended before the program finished\n"},
      {"\x03", host::exit_break, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    test_support::HeadlessHome headless;
    host::ScriptKeySource keys(c.keys);
    headless.home.keys = &keys;
    std::string error;
    std::unique_ptr<host::Machine> machine =
        host::Machine::start(host::MachineOptions{}, headless.home, &error);
    ASSERT_TRUE(machine) << error;
    EXPECT_EQ(test::run_program_to_exit(), c.status);
    EXPECT_EQ(headless.report.text, c.report);
  }
}

// After each command the report is kept ready for a signal from what was
// written, without reading the diskette again; it says what the medium,
// read afresh, holds: new files, replaced ones, directories that grew.
TEST(MachineReport, TheReportKeptReadyAfterACommandIsWhatTheMediumHolds) {
  test_support::TempDir work;
  const std::string image = work.file("V1.img");
  ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  test::TestMachine pc(
      {"--cdrom", "D=" + test_support::shared_sample_cd().directory, "--floppy", "A=" + image});
  const char* const commands[] = {
      "copy D:\\WORKSHOP\\VORKA\\INSTALL.EXE A:\\ /v >NUL",
      "copy D:\\WORKSHOP\\VORKA\\INSTALL.EXE A:\\ /v >NUL",
      "copy D:\\WORKSHOP\\VORKA\\VELKORA\\ETC A:\\ETC /v >NUL",
      "copy D:\\WORKSHOP\\VORKA\\VELKORA\\ETC A:\\ETC /v >NUL",
  };
  EXPECT_EQ(make_directory("A:\\ETC"), 0);
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ASSERT_EQ(run_command(command), 0);
    const std::vector<std::string> kept = pc.machine().report(false);
    EXPECT_EQ(kept, pc.machine().report(true));
  }
}

// Reading the diskettes (checking them, counting what they hold) can take a
// while on a real drive: it is all done before the home takes the terminal,
// where Ctrl-C still interrupts it. Connecting reads nothing of them.
TEST(MachineReport, EveryDisketteIsReadBeforeTheHomeIsConnected) {
  test_support::TempDir work;
  std::string floppies;
  for (const char* name : {"a.img", "b.img"}) {
    ASSERT_TRUE(test_support::make_fat_image(work.file(name), 1440));
    ASSERT_EQ(test_support::run_mtools("mmd -i " + work.file(name) + " ::/DIR ::/DIR/SUB"), 0);
    floppies += (floppies.empty() ? "" : ",") + work.file(name);
  }
  const std::string option = "A=" + floppies;
  const char* argv[] = {"vorka-builder", "--floppy", option.c_str()};
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::parse_command_line(3, argv, &options, &error)) << error;
  auto start = [&](bool connect) {
    return [&options, connect] {
      std::string ignored;
      std::unique_ptr<host::Machine> machine = host::Machine::open(options, &ignored);
      test_support::HeadlessHome headless;
      if (machine && connect) machine->connect(headless.home);
    };
  };
  const int opening = test_support::count_system_calls(SYS_pread64, start(false));
  EXPECT_GT(opening, 0);
  EXPECT_EQ(test_support::count_system_calls(SYS_pread64, start(true)), opening);
}

}  // namespace
