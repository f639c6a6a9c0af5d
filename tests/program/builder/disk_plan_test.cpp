// The three-disk plan and disk building.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "builder/build_run.h"
#include "builder/directory_copy.h"
#include "builder/disk_plan.h"
#include "platform/drives.h"
#include "program/builder/build_stage.h"
#include "program/builder/recording_interpreter.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/planned_disks.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test::TestMachine;
using test_support::TempDir;

// The plan is the documentation's, entry for entry.
TEST(DiskPlan, HoldsFiveRootFilesAndFortyThreeDirectories) {
  // The expected counts add up to 3 + 1 + 1 = 5 root files and 28 + 2 + 13 = 43 directories.
  struct Expected {
    const char* heading;
    int16_t root_commands, directories;
    const char* first_directory;
    const char* last_directory;
  } expected[] = {
      {"Making Disk 1 of 3", 3, 28, "velkora\\etc", "dos\\rsc\\src\\sc"},
      {"Making Disk 2 of 3", 1, 2, "dos\\msc60", "dos\\wcc80"},
      {"Making Disk 3 of 3", 1, 13, "dos\\bc30", "windows\\kmtnfsd"},
  };
  int directories = 0;
  size_t longest_path = 0;
  for (int disk = 0; disk < 3; ++disk) {
    const DiskEntry& entry = DiskPlan[disk];
    EXPECT_STREQ(entry.heading, expected[disk].heading);
    EXPECT_EQ(entry.root_command_count, expected[disk].root_commands);
    // Stops the test on a wrong count, because the lines below use the count to index the tables.
    ASSERT_EQ(entry.directory_count, expected[disk].directories);
    EXPECT_STREQ(entry.directories[0], expected[disk].first_directory);
    EXPECT_STREQ(entry.directories[entry.directory_count - 1], expected[disk].last_directory);
    directories += entry.directory_count;
    // The plan is also compared with the test support's own list, entry by entry, so a change to
    // one has to be made in the other.
    const test_support::PlannedDisk& planned = test_support::planned_disks[disk];
    ASSERT_EQ(entry.root_command_count, static_cast<int16_t>(planned.root_files.size()));
    // The root commands still hold %c where the drive letter goes. With the CD in D: the first one
    // becomes "copy D:files01.dat /v >NUL".
    for (int16_t i = 0; i < entry.root_command_count; ++i)
      EXPECT_EQ(entry.root_commands[i], "copy %c:" + planned.root_files[i] + " /v >NUL");
    ASSERT_EQ(entry.directory_count, static_cast<int16_t>(planned.directories.size()));
    for (int16_t i = 0; i < entry.directory_count; ++i) {
      EXPECT_EQ(entry.directories[i], planned.directories[i]);
      longest_path = std::max(longest_path, std::strlen(entry.directories[i]));
    }
  }
  EXPECT_EQ(directories, 43);
  // Equality is asked for, not just a bound, so a longer path in the plan fails here until the
  // limit is changed with it.
  EXPECT_EQ(longest_path, size_t{directory_path_limit});
  EXPECT_STREQ(DiskPlan[0].closing_texts[1],
               "Please place the second formatted\n disk labeled VORKA2 in floppy drive\n");
  EXPECT_STREQ(DiskPlan[2].closing_texts[0], "Done with building Master Diskettes\n");
  EXPECT_STREQ(DiskPlan[2].closing_texts[2], "Please any key to exit");
}

// Row `n` of the Status window's interior on a recorded screen.
std::string status_row(const std::vector<std::string>& screen, int n) {
  // Interior row n is screen row 5 + n, which is index 4 + n counted from 0. Column 16 is offset
  // 15, and 49 characters reach column 64.
  std::string text = screen[4 + n].substr(15, 49);
  // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole text is erased
  // and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A sample CD in D:, a recording interpreter, the Status window entered.
class BuildDisksTest : public ::testing::Test {
 protected:
  void start(const std::string& keys) {
    // The CD is made once for each test and shared by its later starts.
    if (!std::filesystem::exists(cd.file("cd"))) test_support::make_sample_cd(cd.file("cd"));
    // A diskette for each disk; the changer puts the next one in at each wait.
    std::string media;
    for (int n = 1; n <= 3; ++n) {
      // The counter runs on through the whole test, so a second start makes a4 to a6 and gets
      // blank diskettes instead of those already used.
      const std::string made = work.file("a" + std::to_string(++starts) + ".img");
      ASSERT_TRUE(test_support::make_fat_image(made, 1440));
      media += (n == 1 ? "" : ",") + made;
      // Remembers disk 1, the only image whose contents these tests read.
      if (n == 1) image = made;
    }
    pc.reset();  // a medium is locked by one machine at a time
    pc = std::make_unique<TestMachine>(
        std::vector<std::string>{"--drive", "C=" + disk.path(), "--cdrom", "D=" + cd.file("cd"),
                                 "--floppy", "A=" + media},
        keys);
    test_support::enter_disk_building(&state);
  }

  // Gives -1 when build_disks returns, or the exit code when the run ends inside it.
  int build() {
    return pc->run([this] { build_disks(&state); });
  }
  std::string row(int n) const { return pc->trimmed(5 + n, 16, 64); }

  // The directories come before pc so that the machine is destroyed first and its media are still
  // there until then.
  TempDir disk, cd, work;
  std::string image;
  std::unique_ptr<TestMachine> pc;
  BuildState state{};
  int starts = 0;
};

TEST_F(BuildDisksTest, CommandsInThePlansOrder) {
  // One key for each of the two waits between disks and one for the wait after the last.
  start("   ");
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  EXPECT_EQ(build(), -1);
  const std::vector<std::string> expected = test_support::plan_commands('D', 'A');
  EXPECT_EQ(interpreter.commands(), expected);
  // Five root files and 43 directories make 48 commands.
  ASSERT_EQ(interpreter.commands().size(), 48u);
  EXPECT_EQ(interpreter.commands()[0], "copy D:files01.dat /v >NUL");
  // velkora\include\rpc comes before velkora\include.
  const auto at = [&](const std::string& path) {
    // A path that is not in the plan gives the position past the end, 48.
    return std::find(expected.begin(), expected.end(),
                     "copy D:" + path + " A:" + path + " /v >NUL") -
           expected.begin();
  };
  EXPECT_LT(at("velkora\\include\\rpc"), at("velkora\\include"));
  // The heading stays on row 1 while its disk is made.
  for (size_t i = 0; i < interpreter.screens().size(); ++i) {
    // Disk 1 takes 3 + 28 = 31 commands, indexes 0 to 30. Disk 2 takes 1 + 2 = 3, up to index 33,
    // and disk 3 has the remaining 14.
    const int disk = i < 31 ? 1 : i < 34 ? 2 : 3;
    EXPECT_EQ(status_row(interpreter.screens()[i], 1),
              "Making Disk " + std::to_string(disk) + " of 3")
        << interpreter.commands()[i];
  }
}

TEST_F(BuildDisksTest, StatusWindowAtEachWait) {
  // Each entry gives the keys to feed in and the rows then shown. The run stops at the first wait
  // left without a key, so no keys show the wait after disk 1, one key that after disk 2 and two
  // keys the last.
  struct Moment {
    const char* keys;
    std::vector<std::string> rows;
  } moments[] = {
      {"",
       {"Done with Disk #1", "Please place the second formatted",
        " disk labeled VORKA2 in floppy drive", "Please any key when ready", "", "", ""}},
      {" ",
       {"Done with Disk #2", "Please place the third formatted",
        " disk labeled VORKA3 in floppy drive", "Please any key when ready", "", "", ""}},
      {"  ",
       {"Done with building Master Diskettes", "Now, use these diskettes to install VORKA",
        "Please any key to exit", "", "", "", ""}},
      // A key without a character answers one wait: its scan code is no second key.
      {"\x1b[A",
       {"Done with Disk #2", "Please place the third formatted",
        " disk labeled VORKA3 in floppy drive", "Please any key when ready", "", "", ""}},
      {"\x1bOP\x1b[24~",
       {"Done with building Master Diskettes", "Now, use these diskettes to install VORKA",
        "Please any key to exit", "", "", "", ""}},
  };
  for (const Moment& moment : moments) {
    start(moment.keys);
    // Every command succeeds at once without copying, so the rows depend only on the plan's texts
    // and the keys.
    test_support::RecordingInterpreter interpreter(*pc, disk.path());
    EXPECT_EQ(build(), host::exit_keys_ended);
    // All seven rows are compared, blank ones too, so text left from the copying or from a longer
    // message would show.
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(row(n), moment.rows[n - 1]) << n;
  }
}

TEST_F(BuildDisksTest, WhileADiskIsMade) {
  start("");
  test_support::RecordingInterpreter interpreter(*pc, disk.path());
  EXPECT_EQ(build(), host::exit_keys_ended);
  // At the fourth command, the second directory copy of disk 1.
  const std::vector<std::string>& screen = interpreter.screens()[4];
  EXPECT_EQ(status_row(screen, 1), "Making Disk 1 of 3");
  EXPECT_EQ(status_row(screen, 2), "Copying files to:");
  EXPECT_EQ(status_row(screen, 3), " velkora\\etc\\net\\velkora");
  EXPECT_EQ(status_row(screen, 4), "");
  // During the root-file commands only the heading is there.
  EXPECT_EQ(status_row(interpreter.screens()[0], 2), "");
}

TEST_F(BuildDisksTest, DiskOneOnARealImage) {
  // Without a recorder the machine's own interpreter copies the files. With no keys the run stops
  // at the first wait, when disk 1 is complete.
  start("");
  EXPECT_EQ(build(), host::exit_keys_ended);  // at "Please any key when ready"
  EXPECT_EQ(row(1), "Done with Disk #1");
  // The image can be checked from outside only once the machine has let go of it.
  pc.reset();
  EXPECT_EQ(test_support::fsck_findings(image), "");
  const std::vector<std::string> tree = test_support::mtools_tree(image);
  EXPECT_EQ(tree, test_support::expected_disk_tree(cd.file("cd"), 1));
  // The three RSC paths meet in one directory; chain-only directories are empty.
  const std::vector<std::string> wanted{"::/VELKORA/RSC/BUILD/", "::/VELKORA/RSC/SRC/SC/",
                                        "::/VELKORA/ETC/NET/", "::/VELKORA/RSC/SRC/"};
  for (const std::string& path : wanted)
    EXPECT_NE(std::find(tree.begin(), tree.end(), path), tree.end()) << path;
  for (const std::string& path : tree) {
    EXPECT_EQ(path.find("CHAIN.TXT"), std::string::npos) << path;
    EXPECT_EQ(path.find("EXTRA.TXT"), std::string::npos) << path;
    // Entries that end in a slash are directories and have no contents to compare.
    if (path.back() == '/') continue;
    EXPECT_EQ(test_support::mtools_read(image, path),
              media_fixtures::read_host_file(test_support::cd_file(cd.file("cd"), path)))
        << path;
  }
}

TEST_F(BuildDisksTest, MissingRootFileStopsTheBuild) {
  start("x");
  // The CD belongs to this test's own fixture, so taking a file away does not touch the other
  // tests.
  fs::remove(cd.file("cd/WORKSHOP/VORKA/INSTALL.EXE"));
  EXPECT_EQ(build(), 1);
  EXPECT_EQ(pc->output(), "ERROR\nsystem = 1, error = 0\n");
  // The heading is still that of disk 1, so the run stopped before any closing text was written.
  EXPECT_EQ(row(1), "Making Disk 1 of 3");
}

}  // namespace
