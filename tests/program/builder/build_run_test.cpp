// The whole run in-process: three diskettes from the sample CD, the screen
// put back, and the stages a person sees on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "builder/build_run.h"
#include "platform/drives.h"
#include "platform/screen.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test::TestMachine;
using test_support::TempDir;

// The terminal's sequence for Ctrl-F4: the 5 is the Ctrl modifier and the S stands for F4.
const std::string next_diskette = "\x1b[1;5S";
// D for the CD, A for the diskette, the insert prompt, then Ctrl-F4 and a key
// between disks and a key at the end.
const std::string complete_run_keys = "da " + next_diskette + " " + next_diskette + "  ";

// md5sum reads standard input here, so its output holds no path and two digests differ only when
// the contents do.
std::string read_file_digest(const std::string& path) {
  return test_support::run_command("md5sum < " + test_support::shell_quote(path)).output;
}

// Joins a listing of path, size and mode with a checksum for each file. Paths are relative to the
// directory, and both halves are sorted because find gives no fixed order. Time stamps are not
// covered.
std::string tree_digest(const std::string& directory) {
  return test_support::run_command(
             "cd " + test_support::shell_quote(directory) +
             " && find . -printf '%p %s %m\\n' | sort && find . -type f | sort | xargs md5sum")
      .output;
}

class BuildRunTest : public ::testing::Test {
 protected:
  void start(const std::string& keys, const std::string& cd, const std::string& floppies = "") {
    for (int n = 1; n <= 3; ++n) {
      images[n - 1] = work.file("VORKA" + std::to_string(n) + ".img");
      // An image already there is kept as it is, so a second start in one test sees the disks as
      // the first run left them. A test that needs blank disks removes the files first.
      if (!fs::exists(images[n - 1])) {
        ASSERT_TRUE(test_support::make_fat_image(images[n - 1], 1440));
      }
    }
    const std::string media =
        floppies.empty() ? images[0] + "," + images[1] + "," + images[2] : floppies;
    // The old machine must be gone before the new one opens the images, since a medium is locked
    // by one machine at a time. Assigning alone would build the new machine first.
    pc.reset();
    pc = std::make_unique<TestMachine>(
        std::vector<std::string>{"--cdrom", "D=" + cd, "--floppy", "A=" + media}, keys);
  }

  std::string interior(int screen_row) const { return pc->trimmed(screen_row, 2, 79); }

  const test_support::SharedSampleCd& sample = test_support::shared_sample_cd();
  TempDir work;
  std::string images[3];
  // Declared after the directory, so it is destroyed first and lets go of the images before they
  // are deleted.
  std::unique_ptr<TestMachine> pc;
};

TEST_F(BuildRunTest, CompleteBuildFromAFolderAndFromAnImage) {
  for (const std::string& cd : {sample.directory, sample.iso}) {
    SCOPED_TRACE(cd);
    // The second pass must not find the first pass's files, so start has to make blank images
    // again.
    for (int n = 1; n <= 3; ++n) fs::remove(work.file("VORKA" + std::to_string(n) + ".img"));
    // Both forms of the CD are digested in each pass, whichever of them is in the drive.
    const std::string before = tree_digest(sample.directory) + read_file_digest(sample.iso);
    start(complete_run_keys, cd);
    const auto screen_at_start = pc->screen();
    EXPECT_EQ(pc->run_program(), 0);
    // Everything as at start: screen, text position, colours, current drive.
    EXPECT_EQ(pc->screen(), screen_at_start);
    EXPECT_EQ(get_text_position().row, 1);
    EXPECT_EQ(get_text_position().column, 1);
    // The video cursor counts rows from 0 and the text position from 1, so both lines mean the top
    // row.
    EXPECT_EQ(pc->machine().video().cursor_row(), 0);
    EXPECT_EQ(get_text_colour(), 7);
    EXPECT_EQ(get_background_colour(), 0);
    // Drives are numbered from 1 for A:, so 26 is Z:.
    EXPECT_EQ(current_drive(), 26);
    std::string cd_directory;
    pc->machine().dos().current_directory(4, &cd_directory);
    EXPECT_EQ(cd_directory, "WORKSHOP\\VORKA");  // only the current drive is put back
    EXPECT_EQ(pc->output(), "");
    // Ends the machine so that the host's tools can read the images it had locked.
    pc.reset();

    for (int disk = 1; disk <= 3; ++disk) {
      SCOPED_TRACE("disk " + std::to_string(disk));
      const std::string& image = images[disk - 1];
      EXPECT_EQ(test_support::fsck_findings(image), "");
      const std::vector<std::string> tree = test_support::mtools_tree(image);
      EXPECT_EQ(tree, test_support::expected_disk_tree(sample.directory, disk));
      for (const std::string& path : tree) {
        // Directories are listed with a closing slash and have no contents to compare.
        if (path.back() == '/') continue;
        EXPECT_EQ(test_support::mtools_read(image, path),
                  media_fixtures::read_host_file(test_support::cd_file(sample.directory, path)))
            << path;
      }
    }
    EXPECT_EQ(tree_digest(sample.directory) + read_file_digest(sample.iso),
              before);  // never written
  }
}

TEST_F(BuildRunTest, IntroductionStaysReadableAboveTheOtherWindows) {
  const char* const introduction[] = {
      "This program builds a set of VORKA diskettes from the",
      "Ostrel's SDK CD ROM Disk.",
      " 6/22/1995 by Tam Orvelle Ostrel's Weldmoor Tech Support",
  };
  // At the CD question, and at the prompt after disk 1.
  for (const std::string& keys : {std::string(), std::string("da ")}) {
    // The images stay the same for both key strings. That does no harm here, as only windows are
    // looked at and the first run ends before a target drive is chosen.
    start(keys, sample.directory);
    // The run ends at the first wait that finds no key left, which freezes the screen at the
    // moment to be looked at.
    EXPECT_EQ(pc->run_program(), host::exit_keys_ended);
    EXPECT_EQ(pc->text(1, 1, 31), "\xC9\xCD VORKA Diskette Builder v1.0 ");
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(interior(row), introduction[row - 2]) << row;
    // 0x1F is bright white on blue. Checking each column shows that no other window or shadow has
    // touched the row.
    for (int column = 2; column <= 79; ++column) EXPECT_EQ(pc->attribute(2, column), 0x1F);
    if (keys.empty()) {
      EXPECT_EQ(pc->text(5, 10, 29), "\xC9\xCD Drive Locations \xCD");
      EXPECT_EQ(pc->trimmed(6, 11, 69), "Drive Letter for Ostrel's SDK CD:");
      EXPECT_EQ(pc->attribute(16, 12), 0x08);  // its shadow
    } else {
      EXPECT_EQ(pc->text(5, 15, 24), "\xC9\xCD Status ");
      EXPECT_EQ(pc->trimmed(6, 16, 64), "Done with Disk #1");
      // The Status window's frame ends on row 13, so its shadow falls on row 14.
      EXPECT_EQ(pc->attribute(14, 17), 0x08);
      // The Drive Locations window is gone: the title window shows around Status.
      EXPECT_EQ(pc->cell(10, 10), 0x07CD);
      EXPECT_EQ(current_drive(), 1);
    }
  }
}

TEST_F(BuildRunTest, MissingPlanDirectoryEndsInTheFailureStop) {
  TempDir broken;
  test_support::make_sample_cd(broken.file("cd"));
  fs::remove_all(broken.file("cd/WORKSHOP/VORKA/DOS/BIN"));
  // The d and a choose the drives, the space answers the insert prompt and the x ends the failure
  // stop.
  start("da x", broken.file("cd"));
  EXPECT_EQ(pc->run_program(), 1);
  EXPECT_EQ(pc->output().substr(0, 6), "ERROR\n");
  // Only the start of the line is fixed, as this test does not settle the error number.
  EXPECT_NE(pc->output().find("system = 1, error = "), std::string::npos);
  // The windows stay, the diskette drive stays current.
  EXPECT_EQ(pc->text(5, 15, 24), "\xC9\xCD Status ");
  EXPECT_EQ(pc->trimmed(8, 16, 64), " dos\\bin");
  EXPECT_EQ(current_drive(), 1);
  // Unlike a complete run, which ends with colour 7, the failure stop puts no colours back.
  EXPECT_EQ(get_text_colour(), 15);
}

TEST_F(BuildRunTest, CdTooLargeForTheDisketteEndsInTheFailureStop) {
  TempDir large;
  test_support::make_sample_cd(large.file("cd"), "", 100);
  // Appending adds 200,000 bytes to each of the two root files, 400,000 in all, which go on the
  // first diskette along with its directories.
  for (const char* name : {"FILES01.DAT", "INSTALL.EXE"})
    std::ofstream(large.file(std::string("cd/WORKSHOP/VORKA/") + name), std::ios::app)
        << std::string(200000, 'x');
  start("da x", large.file("cd"));
  EXPECT_EQ(pc->run_program(), 1);
  EXPECT_EQ(pc->output().substr(0, 6), "ERROR\n");
  pc.reset();
  // A copy that ran out of room must still leave a consistent file system on the diskette.
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
}

}  // namespace
