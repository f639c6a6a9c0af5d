// Drives and directories of the hosted DOS as the program sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test::TestMachine;
using test_support::TempDir;

// A null result becomes "(none)", because building a std::string from a null pointer is undefined.
// A refused call then shows up as an ordinary mismatch in the comparison.
std::string current() {
  char buffer[255];
  const char* text = current_directory(buffer, sizeof buffer);
  return text ? text : "(none)";
}

TEST(SelectDrive, OnlyExistingDrivesCanBeSelected) {
  TempDir disk;
  TestMachine pc({"--drive", "C=" + disk.path()});
  EXPECT_EQ(current_drive(), 3);
  // Drives are numbered from 1, so 3 is C: and 26 is Z:. 0, 27, -1 and 300 name no letter at all,
  // while 1, 4 and 25 are letters with no drive behind them here. The second check shows that a
  // refused number leaves the selection as it was.
  for (int16_t missing : {0, 1, 4, 25, 27, -1, 300}) {
    EXPECT_EQ(select_drive(missing), -1) << missing;
    EXPECT_EQ(current_drive(), 3);
  }
  EXPECT_EQ(select_drive(3), 0);
  EXPECT_EQ(select_drive(26), 0);
  EXPECT_EQ(current_drive(), 26);
  EXPECT_EQ(error_number, 0);  // selecting never touches it
}

TEST(SelectDrive, StartsOnTheBuiltInDriveWithoutAHardDisk) {
  TestMachine pc;
  EXPECT_EQ(current_drive(), 26);
  EXPECT_EQ(current(), "Z:\\");
}

TEST(Directories, MakeEnterAndReport) {
  TempDir disk;
  TestMachine pc({"--drive", "C=" + disk.path()});
  EXPECT_EQ(current(), "C:\\");
  EXPECT_EQ(make_directory("velkora"), 0);
  ASSERT_TRUE(fs::is_directory(disk.file("VELKORA")));
  // This file makes the directory non-empty, so a second make_directory that replaced the
  // directory instead of refusing would be noticed below.
  std::ofstream(disk.file("VELKORA/KEEP.TXT")) << "kept";

  error_number = 0;
  EXPECT_EQ(make_directory("VELKORA"), -1);  // already there: refused, left alone
  EXPECT_EQ(error_number, EACCES);
  EXPECT_TRUE(fs::exists(disk.file("VELKORA/KEEP.TXT")));

  EXPECT_EQ(change_directory("Velkora"), 0);
  EXPECT_EQ(current(), "C:\\VELKORA");
  EXPECT_EQ(make_directory("rsc"), 0);
  // From C:\VELKORA the path enters RSC, climbs back, stays put at the dot and enters RSC again.
  // The directory reported afterwards is the resolved one in capitals, not the text that was
  // given.
  EXPECT_EQ(change_directory("RSC\\..\\.\\rsc"), 0);
  EXPECT_EQ(current(), "C:\\VELKORA\\RSC");

  error_number = 0;
  EXPECT_EQ(change_directory("missing"), -1);
  EXPECT_EQ(error_number, ENOENT);
  EXPECT_EQ(change_directory("C:\\VELKORA\\KEEP.TXT"), -1);  // a file is no directory
  EXPECT_EQ(current(), "C:\\VELKORA\\RSC");
  EXPECT_EQ(make_directory("a\\b\\c"), -1);  // one directory at a time
  EXPECT_EQ(error_number, ENOENT);
  EXPECT_EQ(make_directory("toolongname"), -1);  // not an 8.3 name: an error, never cut
  // TOOLONGN is the first eight letters of the refused name, which is what cutting it to 8.3 form
  // would have created.
  EXPECT_FALSE(fs::exists(disk.file("VELKORA/RSC/TOOLONGN")));

  EXPECT_EQ(change_directory("\\"), 0);
  EXPECT_EQ(current(), "C:\\");
  EXPECT_EQ(change_directory(".."), -1);  // nothing above the root
}

TEST(Directories, EveryDriveKeepsItsOwnCurrentDirectory) {
  TempDir disk, cd;
  fs::create_directories(cd.file("WORKSHOP/VORKA/ETC"));
  TestMachine pc({"--drive", "C=" + disk.path(), "--cdrom", "D=" + cd.path()});
  EXPECT_EQ(change_directory("D:\\workshop"), 0);
  EXPECT_EQ(current_drive(), 3);  // a path on another drive does not select it
  EXPECT_EQ(current(), "C:\\");
  // There is no backslash after the colon, so the path starts from D:\WORKSHOP, set two steps
  // earlier, even though C: is still selected.
  EXPECT_EQ(change_directory("d:vorka"), 0);  // relative to D:'s own directory
  select_drive(4);
  EXPECT_EQ(current(), "D:\\WORKSHOP\\VORKA");
  // A leading backslash without a drive letter means the root of the selected drive, which is D:
  // by now.
  EXPECT_EQ(change_directory("\\WORKSHOP"), 0);
  EXPECT_EQ(current(), "D:\\WORKSHOP");

  error_number = 0;
  EXPECT_EQ(make_directory("NEW"), -1);  // a CD-ROM is never written
  EXPECT_EQ(error_number, EACCES);
  EXPECT_FALSE(fs::exists(cd.file("WORKSHOP/NEW")));
  EXPECT_EQ(change_directory("Q:\\"), -1);  // no such drive
}

TEST(CurrentDirectory, TextAndTerminatorMustFitTheLimit) {
  TempDir disk;
  TestMachine pc({"--drive", "C=" + disk.path()});
  make_directory("VELKORA");
  change_directory("VELKORA");
  char buffer[32];
  ASSERT_NE(current_directory(buffer, 11), nullptr);  // "C:\VELKORA" and its zero
  EXPECT_STREQ(buffer, "C:\\VELKORA");
  error_number = 0;
  // Ten bytes hold the ten characters of the text but not its zero, so the call must fail rather
  // than return an unterminated string.
  EXPECT_EQ(current_directory(buffer, 10), nullptr);
  EXPECT_EQ(error_number, ERANGE);
}

TEST(Paths, StayInsideTheirMedium) {
  TempDir outside, disk;
  std::ofstream(outside.file("SECRET.TXT")) << "secret";
  fs::create_symlink(outside.path(), disk.file("LINK"));
  TestMachine pc({"--drive", "C=" + disk.path()});
  // The list tries climbing above the root in several spellings, a symbolic link on the host that
  // leads out of the drive's folder, an absolute host path and a network path. Each must be
  // refused, and the current directory must still be the root afterwards.
  const char* escapes[] = {"..",
                           "\\..",
                           "LINK",
                           "C:\\LINK",
                           "C:..\\..",
                           "/..",
                           outside.path().c_str(),
                           "\\\\server\\share"};
  for (const char* path : escapes) EXPECT_EQ(change_directory(path), -1) << path;
  EXPECT_EQ(current(), "C:\\");
  EXPECT_EQ(make_directory("LINK\\X"), -1);
  EXPECT_TRUE(fs::is_empty(outside.path()) == false);
  EXPECT_FALSE(fs::exists(outside.file("X")));
}

}  // namespace
