// The two drive questions in the Drive Locations window, and the readiness test.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/build_run.h"
#include "builder/drive_selection.h"
#include "platform/diskette.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "support/fat_image_tools.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test::TestMachine;
using test_support::TempDir;

constexpr int keys_ended = host::exit_keys_ended;
constexpr int returned = -1;

class DriveSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(cd.file("WORKSHOP/VORKA"));
    fs::create_directories(cd.file("OTHER"));
    image = work.file("vorka1.img");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  }

  void start(const std::string& keys, std::vector<std::string> more = {}) {
    std::vector<std::string> options{"--drive", "C=" + disk.path(), "--cdrom", "D=" + cd.path()};
    if (more.empty()) more = {"--floppy", "A=" + image};
    options.insert(options.end(), more.begin(), more.end());
    pc.reset();  // a medium is locked by one machine at a time
    pc = std::make_unique<TestMachine>(options, keys);
    state = BuildState{};
    define_windows(&state);
    open_window(&state.drive_window);
    enter_window(&state.drive_window);
  }

  int ask_source() {
    return pc->run([this] { select_source(&state); });
  }
  int ask_target() {
    return pc->run([this] { select_target(&state); });
  }

  // Row `n` of the window's interior (screen rows 6 to 14, columns 11 to 69).
  std::string row(int n) const { return pc->trimmed(5 + n, 11, 69); }

  TempDir disk, cd, work;
  std::string image;
  std::unique_ptr<TestMachine> pc;
  BuildState state{};
};

TEST_F(DriveSelectionTest, LetterOfEitherCaseGivesItsDrive) {
  struct Case {
    int16_t key, drive;
  } cases[] = {{'a', 1}, {'A', 1},   {'d', 4},  {'D', 4}, {'z', 26}, {'Z', 26},
               {'@', 0}, {'1', -15}, {'[', 27}, {0, -64}, {200, 136}};
  for (const Case& c : cases) EXPECT_EQ(drive_number_from_key(c.key), c.drive) << c.key;
}

TEST_F(DriveSelectionTest, SourceAcceptedInEitherCase) {
  for (const char* key : {"d", "D"}) {
    start(key);
    change_directory("D:\\OTHER");  // wherever D: was, the source directory is absolute
    EXPECT_EQ(ask_source(), returned);
    EXPECT_EQ(state.source_drive, 4);
    EXPECT_EQ(current_drive(), 4);
    char buffer[255];
    EXPECT_STREQ(current_directory(buffer, sizeof buffer), "D:\\WORKSHOP\\VORKA");
    EXPECT_EQ(row(1), std::string("Drive Letter for Ostrel's SDK CD: ") + key);
  }
}

TEST_F(DriveSelectionTest, DriveThatCannotBeFound) {
  for (const char* key : {"1", "q"}) {
    start(key);
    EXPECT_EQ(ask_source(), keys_ended);  // at the key wait after the message
    EXPECT_EQ(row(1), std::string("Drive Letter for Ostrel's SDK CD: ") + key);
    EXPECT_EQ(row(2), "Sorry, Drive can't be found");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(4), "Press key to continue");
    EXPECT_EQ(current_drive(), 3);
  }
  // A key without a character: its 0 fails, its scan code is the key that
  // goes on, and the question comes again from a cleared window.
  start("\x1bOP");
  EXPECT_EQ(ask_source(), keys_ended);
  EXPECT_EQ(row(1), "Drive Letter for Ostrel's SDK CD:");
  EXPECT_EQ(row(2), "");
}

TEST_F(DriveSelectionTest, DriveWithoutTheSourceDirectory) {
  start("c");
  EXPECT_EQ(ask_source(), keys_ended);
  EXPECT_EQ(row(1), "Drive Letter for Ostrel's SDK CD: c");
  EXPECT_EQ(row(2), "Sorry, VORKA Directory can't be found");
  EXPECT_EQ(row(4), "Press key to continue");
  // The question again, with C: still the current drive.
  start("c d");
  select_drive(26);
  EXPECT_EQ(ask_source(), returned);
  EXPECT_EQ(state.source_drive, 4);

  start("c ");
  select_drive(26);
  EXPECT_EQ(ask_source(), keys_ended);
  EXPECT_EQ(current_drive(), 3);
  EXPECT_EQ(row(1), "Drive Letter for Ostrel's SDK CD:");  // asked again from a cleared window
  EXPECT_EQ(row(2), "");
}

TEST_F(DriveSelectionTest, TargetQuestionAndInsertPrompt) {
  start("a");
  EXPECT_EQ(ask_target(), keys_ended);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "Enter Drive Letter to copy files to: a");
  EXPECT_EQ(row(3), "Place an empty formated diskette");
  EXPECT_EQ(row(4), "labeled VORKA1 into drive");
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(row(6), "Press any Key when ready");
  start("A ");
  EXPECT_EQ(ask_target(), returned);
  EXPECT_EQ(state.target_drive, 1);
  EXPECT_EQ(current_drive(), 3);  // the question changes no drive
  // An arrow key at the wait is read whole: nothing of it is left for the next wait.
  start("A\x1b[B");
  EXPECT_EQ(ask_target(), returned);
  EXPECT_EQ(pc->run([] { read_key(); }), keys_ended);
}

TEST_F(DriveSelectionTest, DriveThatIsNotReadyIsAskedAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> drives;
    const char* key;
  } cases[] = {
      {"hard disk", {"--floppy", "A=" + image}, "c"},
      {"empty drive", {"--floppy", "A=" + image, "--floppy", "B="}, "b"},
      {"no drive B:", {"--floppy", "A=" + image}, "b"},
      {"not a letter", {"--floppy", "A=" + image}, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(std::string(c.key) + " ", c.drives);
    EXPECT_EQ(ask_target(), keys_ended);
    EXPECT_EQ(row(7), "Sorry, drive is not ready");
    EXPECT_EQ(row(8), "Press any key to continue");
    // Then the letter is asked for again, and a ready drive passes.
    start(std::string(c.key) + "  a ", c.drives);
    EXPECT_EQ(ask_target(), returned);
    EXPECT_EQ(state.target_drive, 1);
  }
}

TEST_F(DriveSelectionTest, ReadinessNeedsOnlyTheLastVerify) {
  start("");
  DiskRequest request{};
  request.drive = 0;
  request.track = 1;
  request.sector = 2;
  request.count = 8;
  // A freshly inserted diskette: a single verify reports the change...
  EXPECT_EQ(bios_disk(disk_verify, &request) >> 8, disk_changed);
  start("");
  // ...and the two pairs of the test pass over it.
  EXPECT_EQ(diskette_ready(1), 0);
  EXPECT_EQ(diskette_ready(2), 1);
  EXPECT_EQ(diskette_ready(3), 1);
  EXPECT_EQ(diskette_ready(0), 1);
}

TEST_F(DriveSelectionTest, ReadinessTestWritesNothing) {
  const std::string before =
      test_support::run_command("md5sum < " + test_support::shell_quote(image)).output;
  start("");
  EXPECT_EQ(diskette_ready(1), 0);
  pc.reset();
  EXPECT_EQ(test_support::run_command("md5sum < " + test_support::shell_quote(image)).output,
            before);
}

TEST_F(DriveSelectionTest, SameDriveForBothQuestions) {
  TempDir stand_in;
  fs::create_directories(stand_in.file("WORKSHOP/VORKA"));
  start("aa ", {"--floppy", "A=" + stand_in.path()});
  EXPECT_EQ(ask_source(), returned);
  EXPECT_EQ(ask_target(), returned);
  EXPECT_EQ(state.source_drive, 1);
  EXPECT_EQ(state.target_drive, 1);
}

}  // namespace
