// The real-mode program, VORKABLD.COM, end to end in DOSBox: one headless
// session runs it several times with keys from redirected standard input,
// the sample CD as CD-ROM drive D: and a fresh 1.44 MB image as A:; a short
// second one runs it on a monochrome adapter. The command interpreter is
// RECORD.COM, which logs each command it is given; RUNDUMP.COM runs the
// program and keeps the screen from right before and right after each run.
// A run whose keys end early ends with exit status 3 at the next key wait,
// which is how the screens at the key waits are seen.
#include <gtest/gtest.h>

#include <set>

#include "dosbox_session.h"
#include "support/fat_image_tools.h"
#include "support/planned_disks.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

using dos_test::lines_of;
using dos_test::ProgramRun;
using dos_test::run_session;
using dos_test::RunPlan;
using dos_test::Runs;
using dos_test::Screen;

const char* const good_interpreter =
    "set COMSPEC=C:\\RECORD.COM\nset RECORD_EXIT=0\nset PATH=Z:\\\n";
// COMSPEC names no file and the current directory holds no command.com:
// the interpreter is found along PATH, and it returns 7.
const char* const failing_interpreter =
    "set COMSPEC=C:\\NONE.COM\nset RECORD_EXIT=7\nset PATH=C:\\NO;C:\\REC\n";

const std::vector<RunPlan> run_plans = {
    {"CDASK", "", std::string("cls\n") + good_interpreter},
    {"NOCD", "x", "cls\n"},
    {"INSERT", "da", "cls\n"},
    {"NOTREADY", "db ", "cls\n"},
    // No clear before: the screen it must put back holds the last one's
    // windows. C: is current, neither the CD's drive nor the diskette's.
    {"COMPLETE", "da    ", "c:\n"},
    {"DISK1", "da ", "cls\n"},
    {"DISK2", "da  ", "cls\n"},
    {"DISK3", "da   ", "cls\n"},
    // Each diskette wait answered by a key without a character, 0 and its scan code.
    {"WHOLEKEY", std::string("da\0H\0P", 6), "cls\n"},
    {"FAILSCR", "da ", std::string("cls\n") + failing_interpreter},
    {"FAILOUT", "da  ", "cls\n", true},
    {"SERVICES", "", "c:\ncd \\\nset COMSPEC=C:\\RECORD.COM\nset RECORD_EXIT=5\n", true,
     "SERVICES.COM"},
    {"MISSING", "", "set COMSPEC=\nset PATH=C:\\NO\n", true, "SERVICES.COM missing"},
};

class WholeProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    colour = new TempDir;
    monochrome = new TempDir;
    test_support::make_sample_cd(colour->file("cd"));
    ASSERT_TRUE(test_support::make_fat_image(image(), 1440));
    colour_runs = new Runs(run_session(*colour, "svga_s3", colour->file("cd"), image(), run_plans));
    // A monochrome adapter, video mode 7: the question's screen only.
    monochrome_runs =
        new Runs(run_session(*monochrome, "hercules", colour->file("cd"), "",
                             {{"CDASK", "", std::string("cls\n") + good_interpreter}}));
  }

  static void TearDownTestSuite() {
    delete colour_runs;
    delete monochrome_runs;
    delete colour;
    delete monochrome;
  }

  static std::string image() { return colour->file("A.IMG"); }
  static const ProgramRun& run(const std::string& name) { return colour_runs->at(name); }

  static TempDir* colour;
  static TempDir* monochrome;
  static Runs* colour_runs;
  static Runs* monochrome_runs;
};

TempDir* WholeProgramTest::colour = nullptr;
TempDir* WholeProgramTest::monochrome = nullptr;
Runs* WholeProgramTest::colour_runs = nullptr;
Runs* WholeProgramTest::monochrome_runs = nullptr;

std::string repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// Text expected at a key wait, starting at a cell.
struct Line {
  int row;
  int column;
  std::string text;
};

struct KeyWait {
  const char* run;
  int cursor_row;
  int cursor_column;
  int drive;  // the current drive while it waits
  std::vector<Line> lines;
};

const std::string title_top = "╔═ VORKA Diskette Builder v1.0 " + repeat("═", 48) + "╗";
const std::string introduction = "║This program builds a set of VORKA diskettes from the";
const std::string drive_top = "╔═ Drive Locations " + repeat("═", 41) + "╗";
const std::string status_top = "╔═ Status " + repeat("═", 40) + "╗";

// Drive Locations interior: rows 6-14, columns 11-69; Status: rows 6-12, columns 16-64.
// clang-format off
const KeyWait key_waits[] = {
    {"CDASK", 6, 45, 3,
     {{1, 1, title_top},
      {2, 1, introduction},
      {5, 10, drive_top},
      {6, 11, padded("Drive Letter for Ostrel's SDK CD: ", 59)}}},
    {"NOCD", 9, 32, 3,
     {{5, 10, drive_top},
      {6, 11, "Drive Letter for Ostrel's SDK CD: "},
      {7, 11, "Sorry, Drive can't be found"},
      {9, 11, "Press key to continue"}}},
    {"INSERT", 11, 35, 4,
     {{5, 10, drive_top},
      {6, 11, padded("", 59)},
      {7, 11, "Enter Drive Letter to copy files to: "},
      {8, 11, "Place an empty formated diskette"},
      {9, 11, "labeled VORKA1 into drive"},
      {11, 11, "Press any Key when ready"}}},
    {"NOTREADY", 13, 36, 4,
     {{11, 11, "Press any Key when ready"},
      {12, 11, "Sorry, drive is not ready"},
      {13, 11, "Press any key to continue"}}},
    {"DISK1", 9, 41, 1,
     {{1, 1, title_top},
      {2, 1, introduction},
      {5, 15, status_top},
      {6, 16, padded("Done with Disk #1", 49)},
      {7, 16, "Please place the second formatted"},
      {8, 16, " disk labeled VORKA2 in floppy drive"},
      {9, 16, "Please any key when ready"},
      // The Drive Locations window is gone: nothing below the Status window's shadow.
      {15, 1, padded("", 80)}}},
    {"DISK2", 9, 41, 1,
     {{6, 16, "Done with Disk #2"},
      {7, 16, "Please place the third formatted"},
      {8, 16, " disk labeled VORKA3 in floppy drive"},
      {9, 16, "Please any key when ready"}}},
    {"DISK3", 8, 38, 1,
     {{6, 16, "Done with building Master Diskettes"},
      {7, 16, "Now, use these diskettes to install VORKA"},
      {8, 16, "Please any key to exit"}}},
};
// clang-format on

// The number of cells a UTF-8 text takes.
int glyphs(const std::string& text) {
  int count = 0;
  for (char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Whether `line` is on the screen; what is there instead when not.
::testing::AssertionResult shows(const Screen& screen, const Line& line) {
  const std::string shown = screen.text(line.row, line.column, line.column + glyphs(line.text) - 1);
  if (shown == line.text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << line.row << ", column " << line.column
                                       << " shows \"" << shown << "\", not \"" << line.text << "\"";
}

TEST_F(WholeProgramTest, ScreensAtTheKeyWaits) {
  for (const KeyWait& wait : key_waits) {
    SCOPED_TRACE(wait.run);
    const ProgramRun& r = run(wait.run);
    EXPECT_EQ(r.return_code, 3);  // the keys ended at this wait
    const Screen& screen = r.after;
    ASSERT_EQ(screen.mode, 3);
    for (const Line& line : wait.lines) EXPECT_TRUE(shows(screen, line));
    EXPECT_EQ(screen.cursor_row, wait.cursor_row);
    EXPECT_EQ(screen.cursor_column, wait.cursor_column);
    EXPECT_EQ(screen.drive, wait.drive);
  }
}

TEST_F(WholeProgramTest, MonochromeAdapterGetsTheSameScreenAtB000h) {
  const ProgramRun& mono = monochrome_runs->at("CDASK");
  const ProgramRun& colour = run("CDASK");
  EXPECT_EQ(mono.return_code, 3);
  EXPECT_EQ(mono.after.mode, 7);
  EXPECT_TRUE(mono.after.cells == colour.after.cells) << mono.after.text(1, 1, 80);
  EXPECT_EQ(mono.after.cursor_row, 6);
  EXPECT_EQ(mono.after.cursor_column, 45);
}

TEST_F(WholeProgramTest, WindowsHaveTheirColoursAndShadows) {
  const Screen& screen = run("CDASK").after;
  EXPECT_EQ(screen.attribute(1, 1), 0x07);  // frame: light grey on black
  EXPECT_EQ(screen.attribute(1, 3), 0x0C);  // title: light red on black
  EXPECT_EQ(screen.attribute(2, 2), 0x1F);  // body: white on blue
  EXPECT_EQ(screen.attribute(6, 40), 0x1F);
  EXPECT_EQ(screen.attribute(5, 12), 0x0C);  // Drive Locations title
  // The shadow: dark grey on black below the bottom edge from the third
  // column on and right of the right edge from the second row on, over the
  // title window's characters.
  for (int column = 12; column <= 71; ++column)
    EXPECT_EQ(screen.attribute(16, column), 0x08) << column;
  for (int row = 6; row <= 16; ++row) EXPECT_EQ(screen.attribute(row, 71), 0x08) << row;
  EXPECT_EQ(screen.attribute(16, 11), 0x07);
  EXPECT_EQ(screen.attribute(5, 71), 0x1F);
  EXPECT_EQ(screen.text(10, 71, 71), "═");
}

// The plan's commands, as RECORD.COM logs them: the current directory (the
// diskette's root), then the command tail.
std::vector<std::string> plan_commands(char source, char target) {
  std::vector<std::string> commands;
  for (const std::string& command : test_support::plan_commands(source, target))
    commands.push_back(std::string(1, target) + ":\\ /c " + command);
  return commands;
}

TEST_F(WholeProgramTest, CompleteRunGivesThePlansCommandsInOrder) {
  const std::vector<std::string> expected = plan_commands('D', 'A');
  ASSERT_EQ(expected.size(), 48u);
  EXPECT_EQ(run("COMPLETE").commands, expected);
  EXPECT_EQ(run("COMPLETE").return_code, 0);
  // Stopped at the end of a disk: that disk's commands, no more.
  EXPECT_EQ(run("DISK1").commands,
            std::vector<std::string>(expected.begin(), expected.begin() + 31));
  EXPECT_EQ(run("DISK2").commands,
            std::vector<std::string>(expected.begin(), expected.begin() + 34));
  EXPECT_EQ(run("WHOLEKEY").commands, run("DISK2").commands);
  EXPECT_EQ(run("WHOLEKEY").return_code, 3);
  EXPECT_TRUE(run("INSERT").commands.empty());
}

TEST_F(WholeProgramTest, DirectoryChainsAreMadeOnTheDiskette) {
  // One image took all three disks: the union of their directories. RECORD.COM
  // copies nothing, so the directories are all there is.
  std::set<std::string> expected;
  for (int disk = 1; disk <= 3; ++disk)
    for (const std::string& path : test_support::expected_disk_tree(colour->file("cd"), disk))
      if (path.back() == '/') expected.insert(path);
  EXPECT_EQ(test_support::mtools_tree(image()),
            std::vector<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(test_support::fsck_findings(image()), "");
}

TEST_F(WholeProgramTest, ReadinessTestPassesOnADisketteAndFailsOnAnEmptyDrive) {
  // B: has no image: the BIOS verify fails and the question comes again.
  EXPECT_TRUE(shows(run("NOTREADY").after, {12, 11, "Sorry, drive is not ready"}));
  EXPECT_TRUE(run("NOTREADY").commands.empty());
  // A: holds one: disk building starts.
  EXPECT_TRUE(shows(run("DISK1").after, {5, 15, status_top}));
  EXPECT_FALSE(run("DISK1").commands.empty());
}

TEST_F(WholeProgramTest, FailureStopWritesTwoLinesAndEndsWithStatusOne) {
  // The interpreter was found along PATH after COMSPEC's file was missing:
  // that missing file is the error number the stop reports.
  const ProgramRun& redirected = run("FAILOUT");
  EXPECT_EQ(redirected.return_code, 1);
  EXPECT_EQ(redirected.output, "ERROR\r\nsystem = 7, error = 2\r\n");
  EXPECT_EQ(redirected.commands, std::vector<std::string>{"A:\\ /c copy D:files01.dat /v >NUL"});
  EXPECT_TRUE(shows(redirected.after, {6, 16, padded("Making Disk 1 of 3", 49)}));

  // On the console DOS writes them at the hardware cursor, after the Status
  // window's heading, not inside the window.
  const Screen& screen = run("FAILSCR").after;
  EXPECT_EQ(run("FAILSCR").return_code, 3);
  EXPECT_TRUE(shows(screen, {6, 16, "Making Disk 1 of 3ERROR"}));
  EXPECT_TRUE(shows(screen, {7, 1, "system = 7, error = 2 "}));
  EXPECT_EQ(screen.cursor_row, 8);
  EXPECT_EQ(screen.cursor_column, 1);
}

// What SERVICES.COM reports, run on C:\ with RECORD.COM, returning 5, as
// the interpreter.
TEST_F(WholeProgramTest, ServicesAtTheirEdges) {
  std::string command_121 = "copy ";
  for (int i = 5; i < 121; ++i) command_121 += static_cast<char>('a' + i % 26);
  std::vector<std::string> expected = {
      "select 0: -1, drive 3",
      "select 257: -1, drive 3",
      "select D: 0, drive 4",
      "select C: 0, drive 3",
      "make SVCDIR: 0, error 0",
      "make SVCDIR again: -1, error 13",
      "enter SVCDIR: 0, error 0",
      "directory in SVCDIR: C:\\SVCDIR, error 0",
      "enter root: 0, error 0",
      "directory at root: C:\\, error 0",
      "directory, limit 4: C:\\, error 0",
      "directory, limit 3: none, error 34",
      "enter NOSUCH: -1, error 2",
      "enter D:\\WORKSHOP: 0, error 0",
      "directory after D:: C:\\, error 0",
      "command of 121: 5, error 0",
      "command of 122: -1, error 7",
  };
  for (int line = 1; line <= 12; ++line)
    expected.push_back("line " + std::to_string(line) +
                       " of twelve, to cross the buffer's end more than once");
  expected.push_back("-32768 32767 x%");
  expected.push_back("last line");

  const ProgramRun& services = run("SERVICES");
  EXPECT_EQ(lines_of(services.output), expected);
  EXPECT_EQ(services.output.substr(services.output.size() - 2), "\r\n");
  EXPECT_EQ(services.return_code, 9);  // end_process(256 + 9)
  // The 121-character command reached the interpreter whole; the 122-character one never started.
  EXPECT_EQ(services.commands, std::vector<std::string>{"C:\\ /c " + command_121});

  // No COMSPEC, no command.com in C:\ or along PATH.
  EXPECT_EQ(run("MISSING").output, "no interpreter: -1, error 2\r\n");
  EXPECT_EQ(run("MISSING").return_code, 0);
}

TEST_F(WholeProgramTest, CompleteRunPutsBackScreenCursorAndDrive) {
  const ProgramRun& complete = run("COMPLETE");
  ASSERT_EQ(complete.return_code, 0);
  // The screen before holds the last run's windows in their colours.
  ASSERT_TRUE(shows(complete.before, {5, 10, drive_top}));
  EXPECT_TRUE(complete.after.cells == complete.before.cells) << "the screen was not put back";
  EXPECT_EQ(complete.after.mode, complete.before.mode);
  EXPECT_EQ(complete.after.cursor_row, complete.before.cursor_row);
  EXPECT_EQ(complete.after.cursor_column, complete.before.cursor_column);
  EXPECT_EQ(complete.after.drive, 3);
  EXPECT_EQ(complete.before.drive, 3);
}

}  // namespace
