// Copying one directory: its chain on the diskette, the status lines, the
// composed command and the failure stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "builder/build_run.h"
#include "builder/directory_copy.h"
#include "platform/drives.h"
#include "platform/interpreter.h"
#include "program/builder/build_stage.h"
#include "program/builder/recording_interpreter.h"
#include "support/fat_image_tools.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test::TestMachine;
using test_support::TempDir;

// Makes the missing parent directories first, since opening a file for writing does not create
// them. An existing file is replaced.
void write_file(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// The state disk building gives copy_directory: CD in D: at the source
// directory, the diskette in A: current, the Status window entered.
class DirectoryCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = cd.file("WORKSHOP/VORKA/");
    write_file(source + "VELKORA/ETC/HOSTS", "hosts");
    // This file lies in a directory that is only passed through on the way to a deeper one, so
    // finding it on the diskette would mean that too much was copied.
    write_file(source + "VELKORA/ETC/NET/NET.CFG", "chain only");
    write_file(source + "VELKORA/ETC/NET/VELKORA/PROTO", "proto");
    write_file(source + "DOS/BIN/TOOL.EXE", "tool");
    write_file(source + "DOS/INCLUDE/SYS/TYPES.H", "types");
    image = work.file("a.img");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  }

  void start(const std::string& keys = "") {
    pc.reset();  // a medium is locked by one machine at a time
    pc = std::make_unique<TestMachine>(
        std::vector<std::string>{"--drive", "C=" + disk.path(), "--cdrom", "D=" + cd.path(),
                                 "--floppy", "A=" + image},
        keys);
    // Needs the new machine, because the drives and the screen it sets up belong to that machine.
    test_support::enter_disk_building(&state);
  }

  // Checks two results: copy_directory itself must return 0, and the value handed back is -1 when
  // the function returned, or the exit code when it ended the program instead.
  int copy(const char* path) {
    return pc->run([&] { EXPECT_EQ(copy_directory(&state, path), 0); });
  }

  std::string current() {
    char buffer[255];
    return current_directory(buffer, sizeof buffer);
  }

  // Row `n` of the Status window's interior (screen rows 6 to 12, columns 16 to 64).
  std::string row(int n, int first = 1) const { return pc->text(5 + n, 15 + first, 64); }

  // Ends the machine so that the image can be read, so it has to come last in a test: afterwards
  // pc is null, and row or current would have nothing to work on.
  std::vector<std::string> tree() {
    pc.reset();
    EXPECT_EQ(test_support::fsck_findings(image), "");
    return test_support::mtools_tree(image);
  }

  // The directories are declared before pc and so outlive it, which keeps the media in place until
  // the machine is gone.
  TempDir disk, cd, work;
  std::string image;
  std::unique_ptr<TestMachine> pc;
  BuildState state{};
};

TEST_F(DirectoryCopyTest, ChainIsMadeAndOnlyTheLastDirectoryCopied) {
  start();
  EXPECT_EQ(copy("velkora\\etc\\net\\velkora"), -1);
  // Going down the chain changes the current directory, so this shows that it was put back.
  EXPECT_EQ(current(), "A:\\");
  EXPECT_EQ(tree(), (std::vector<std::string>{"::/VELKORA/", "::/VELKORA/ETC/",
                                              "::/VELKORA/ETC/NET/", "::/VELKORA/ETC/NET/VELKORA/",
                                              "::/VELKORA/ETC/NET/VELKORA/PROTO"}));
}

TEST_F(DirectoryCopyTest, ExistingChainIsGoneThroughWithoutComplaint) {
  start();
  // The first component now exists before the copy starts, so making it again fails and the chain
  // must still be entered.
  make_directory("VELKORA");
  EXPECT_EQ(copy("velkora\\etc"), -1);
  EXPECT_EQ(copy("velkora\\etc"), -1);  // wholly there, files replaced
  // The case of the letters differs from the earlier calls, yet the same directories must be met
  // and no second chain made.
  EXPECT_EQ(copy("VELKORA\\ETC\\net\\velkora"), -1);
  EXPECT_EQ(pc->output(), "");
  EXPECT_EQ(tree(),
            (std::vector<std::string>{"::/VELKORA/", "::/VELKORA/ETC/", "::/VELKORA/ETC/HOSTS",
                                      "::/VELKORA/ETC/NET/", "::/VELKORA/ETC/NET/VELKORA/",
                                      "::/VELKORA/ETC/NET/VELKORA/PROTO"}));
}

TEST_F(DirectoryCopyTest, CurrentDirectoryIsPutBackAndTheTreeGrowsBelowIt) {
  start();
  // The paths of the plan have no leading backslash, so a copy started in BASE builds its tree
  // there and not in the root.
  make_directory("BASE");
  change_directory("BASE");
  EXPECT_EQ(copy("dos\\include\\sys"), -1);
  EXPECT_EQ(current(), "A:\\BASE");
  std::vector<std::string> expected{"::/BASE/", "::/BASE/DOS/", "::/BASE/DOS/INCLUDE/",
                                    "::/BASE/DOS/INCLUDE/SYS/", "::/BASE/DOS/INCLUDE/SYS/TYPES.H"};
  EXPECT_EQ(tree(), expected);
}

TEST_F(DirectoryCopyTest, StatusLines) {
  start();
  write_text("Making Disk 1 of 3");
  EXPECT_EQ(copy("velkora\\etc\\net\\velkora"), -1);
  // The window is 49 columns wide inside: 18 characters of heading and 31 blanks.
  EXPECT_EQ(row(1), "Making Disk 1 of 3" + std::string(31, ' '));
  EXPECT_EQ(row(2), "Copying files to:" + std::string(32, ' '));
  EXPECT_EQ(row(3), " velkora\\etc\\net\\velkora" + std::string(25, ' '));
  EXPECT_EQ(copy("dos\\bin"), -1);  // shorter: no tail of the longer one
  // The shorter path takes 8 columns with its leading blank, so the other 41 must have been
  // cleared of the longer path.
  EXPECT_EQ(row(3), " dos\\bin" + std::string(41, ' '));
  for (int column = 16; column <= 64; ++column) EXPECT_EQ(pc->attribute(8, column), 0x1F);
  const TextPosition position = get_text_position();
  EXPECT_EQ(position.row, 3);
  // Eight characters were written on row 3, which leaves the position at column 9.
  EXPECT_EQ(position.column, 9);
}

TEST_F(DirectoryCopyTest, ComposedCommand) {
  start();
  // Made after start, because it installs itself in the machine that start has just created.
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  EXPECT_EQ(copy("velkora\\etc"), -1);
  ASSERT_EQ(interpreter.commands().size(), 1u);
  EXPECT_EQ(interpreter.commands()[0], "copy D:velkora\\etc A:velkora\\etc /v >NUL");
  EXPECT_STREQ(state.command, "copy D:velkora\\etc A:velkora\\etc /v >NUL");
  // The longest path of the plan fills the buffer exactly.
  EXPECT_EQ(copy("windows\\examples\\calc12"), -1);
  // The fixed parts of the command take 18 characters and the path appears twice. With 23
  // characters in this path that gives 18 + 2 * 23 = 64.
  EXPECT_EQ(std::string(state.command).size(), 64u);
}

TEST_F(DirectoryCopyTest, SeparatorsAreBackslashesAndLineFeeds) {
  start();
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  // The leading, doubled and trailing separators give empty components, which must be skipped. The
  // recorder answers 0 without copying, so the path need not exist on the CD.
  EXPECT_EQ(copy("\\dos\n\nbin\\\\sub\\"), -1);
  EXPECT_EQ(tree(), (std::vector<std::string>{"::/DOS/", "::/DOS/BIN/", "::/DOS/BIN/SUB/"}));
}

TEST_F(DirectoryCopyTest, FailureStopReportsAndEnds) {
  start("x");
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  // The recorder's answer becomes the number printed after "system =".
  interpreter.answer(1);
  make_directory("DOS");
  make_directory("DOS");  // leaves EACCES in the error number
  const auto before = pc->screen();
  EXPECT_EQ(pc->run([&] { copy_directory(&state, "dos\\bin"); }), 1);
  EXPECT_EQ(pc->output(), "ERROR\nsystem = 1, error = 13\n");
  // Starts at column 2 to leave out the blank before the path: 7 characters and 41 blanks fill the
  // other 48 columns.
  EXPECT_EQ(row(3, 2), "dos\\bin" + std::string(41, ' '));  // the screen is left as it is
  EXPECT_NE(pc->screen(), before);
  EXPECT_EQ(current_drive(), 1);
}

TEST_F(DirectoryCopyTest, FailureStopWaitsForAKeyAfterItsLines) {
  start("");
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  interpreter.answer(2);
  // With no key to read, the run ends inside the wait. The output is already complete there, so
  // the lines come before the wait.
  EXPECT_EQ(pc->run([&] { copy_directory(&state, "dos\\bin"); }), host::exit_keys_ended);
  EXPECT_EQ(pc->output(), "ERROR\nsystem = 2, error = 0\n");
}

TEST_F(DirectoryCopyTest, MissingSourceDirectoryStopsTheBuild) {
  start("x");
  // No recorder is installed, so the 1 comes from a real copy command that found no such directory
  // on the CD.
  EXPECT_EQ(pc->run([&] { copy_directory(&state, "windows\\bor"); }), 1);
  EXPECT_EQ(pc->output(), "ERROR\nsystem = 1, error = 0\n");
}

TEST_F(DirectoryCopyTest, ComponentThatCannotBeEnteredEndsTheChain) {
  start("x");
  make_directory("VELKORA");
  // A file where the chain needs a directory.
  write_file(cd.file("WORKSHOP/VORKA/ETC"), "a file");
  // D: stands at the source directory, so D:ETC is the file just written there. It takes the name
  // that the chain needs for its second directory.
  ASSERT_EQ(run_command("copy D:ETC A:\\VELKORA >NUL"), 0);
  // VELKORA can be entered but ETC cannot. Going on from there would make NET inside VELKORA,
  // which the listing below rules out.
  EXPECT_EQ(pc->run([&] { copy_directory(&state, "velkora\\etc\\net\\velkora"); }), 1);
  EXPECT_EQ(current(), "A:\\");
  // Nothing made one level too high.
  EXPECT_EQ(tree(), (std::vector<std::string>{"::/VELKORA/", "::/VELKORA/ETC"}));
}

TEST_F(DirectoryCopyTest, PathTooLongForTheCommandIsNeverRun) {
  start("x");
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  // This path has 24 characters, so the command would need 18 + 2 * 24 = 66, two more than the 64
  // allowed. The -1 is reported without the interpreter being called.
  EXPECT_EQ(pc->run([&] { copy_directory(&state, "windows\\examples\\calc123"); }), 1);
  EXPECT_TRUE(interpreter.commands().empty());
  EXPECT_EQ(pc->output(), "ERROR\nsystem = -1, error = 0\n");
  // The diskette is still empty, so the length is checked before the chain is made.
  EXPECT_EQ(tree(), std::vector<std::string>{});
}

}  // namespace
