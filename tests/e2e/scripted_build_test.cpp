// The built program run with its keys from a file: whole builds, the changer
// between the images, the report and the exit status of every way a run ends.
#include "e2e/scripted_run.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "support/loop_device.h"

namespace e2e {
namespace {

TEST_F(EndToEndTest, ScriptedRunWithWrongAnswersOnTheWay) {
  // A wrong CD letter, the right one, an empty diskette drive, then Ctrl-F4
  // and a ready diskette; Ctrl-F4 again between the disks.
  const std::string keys =
      "x d"
      "a  " +
      next_diskette + "a " + next_diskette + " " + next_diskette + "  ";
  EXPECT_EQ(run(machine("," + all_images()) + " --pace on --quiet", keys), 0);
  EXPECT_EQ(read_host_file(work.file("out")), "");  // nothing is drawn when output is no terminal
  EXPECT_EQ(read_host_file(work.file("err")), "");  // --quiet: no report
  expect_three_good_diskettes();
}

TEST_F(EndToEndTest, TheChangerPutsEachDiskOnItsOwnImage) {
  EXPECT_EQ(run(machine(all_images()), "da\r\r\r\r"), 0);  // no Ctrl-F4 at all
  EXPECT_EQ(read_host_file(work.file("out")), "");
  expect_three_good_diskettes();
  EXPECT_EQ(read_host_file(work.file("err")), three_disks_report());  // and no warning
}

TEST_F(EndToEndTest, AKeyWithoutACharacterAnswersOneDisketteWait) {
  // Changes by hand, each wait answered by an arrow or function key: its scan
  // code must not answer the next wait and put two disks on one image.
  const std::string keys = "da\x1b[A" + next_diskette + "\x1bOQ" + next_diskette + "\x1b[24~\x1b[B";
  EXPECT_EQ(run(machine(all_images()) + " --changer manual", keys), 0);
  expect_three_good_diskettes();
  EXPECT_EQ(read_host_file(work.file("err")), three_disks_report());
}

TEST_F(EndToEndTest, NewImagesAndAChangeByHandThatStands) {
  const std::vector<std::string> made = {work.file("NEW1.img"), work.file("NEW2.img"),
                                         work.file("NEW3.img")};
  // Ctrl-F4 at the first wait inserts NEW2.img; the key after it changes nothing more.
  const std::string keys = "da\r" + next_diskette + "\r\r\r";
  EXPECT_EQ(run(machine(made[0] + ":new," + made[1] + ":new," + made[2] + ":new"), keys), 0);
  expect_three_good_diskettes(made);
  EXPECT_EQ(read_host_file(work.file("err")).find("warning"), std::string::npos);
}

TEST_F(EndToEndTest, CtrlF4PastTheLastImageLeavesTheDriveEmpty) {
  const std::vector<std::string> before = image_bytes();
  // Round the list, the third Ctrl-F4 would put VORKA1.img back and disk 1 would go on it.
  EXPECT_EQ(run(machine(all_images()), next_diskette + next_diskette + next_diskette + "da  "), 3);
  for (size_t i = 0; i < images.size(); ++i)
    EXPECT_EQ(read_host_file(images[i]), before[i]) << images[i];
  const std::string report = read_host_file(work.file("err"));
  for (const std::string& image : images)
    EXPECT_NE(
        report.find("A: " + image + ": 0 files, 0 bytes, 1457664 bytes free, never written\n"),
        std::string::npos)
        << report;
}

TEST_F(EndToEndTest, OneImageListedThreeTimesTakesEveryDiskAndIsReported) {
  // At each of the two waits between disks the first key is held.
  EXPECT_EQ(run(machine(images[0] + "," + images[0] + "," + images[0]), "da\r\r\r\r\r\r"), 5);
  std::vector<std::string> all_disks;
  for (int disk = 1; disk <= 3; ++disk)
    for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk))
      all_disks.push_back(path);
  std::sort(all_disks.begin(), all_disks.end());
  all_disks.erase(std::unique(all_disks.begin(), all_disks.end()), all_disks.end());
  EXPECT_EQ(test_support::mtools_tree(images[0]), all_disks);
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  const std::string report = read_host_file(work.file("err"));
  EXPECT_EQ(report.find("in use"), std::string::npos) << report;
  EXPECT_NE(report.find("vorka-builder: warning: A: " + images[0] +
                        " got the writes of disks 1, 2 "
                        "and 3: make each again on a diskette of its own\n"),
            std::string::npos)
      << report;
}

TEST_F(EndToEndTest, MergedOrSkippedDiskettesEndWithStatusFive) {
  const std::string link = work.file("link.img");
  fs::create_hard_link(images[0], link);
  const test_support::LoopDevice loop(images[0]);
  const std::string warning = "vorka-builder: warning: A: ";
  const std::string merged = ": make each again on a diskette of its own\n";
  struct Case {
    const char* what;
    std::string floppies, keys;
    std::vector<std::string> warnings;
  } cases[] = {
      {"one image for three disks: the first key at each wait between disks is held",
       images[0],
       "da\r\r\r\r\r\r",
       {warning + images[0] + " got the writes of disks 1, 2 and 3" + merged}},
      {"Ctrl-F4 at the first question",
       all_images(),
       next_diskette + "da\r\r\r\r\r",
       {warning + images[0] +
            " was skipped: left unwritten while a diskette listed after it was written\n",
        warning + images[2] + " got the writes of disks 2 and 3" + merged}},
      {"the first image listed again",
       images[0] + "," + images[1] + "," + images[0],
       "da\r\r\r\r",
       {warning + images[0] + " got the writes of disks 1 and 3" + merged}},
      {"a hard link to the first image",
       images[0] + "," + images[1] + "," + link,
       "da\r\r\r\r",
       {warning + images[0] + " got the writes of disks 1 and 3" + merged}},
      {"a loop device over the first image",
       images[0] + "," + images[1] + "," + (loop.attached() ? loop.path() : ""),
       "da\r\r\r\r",
       {warning + images[0] + " got the writes of disks 1 and 3" + merged}},
  };
  const std::vector<std::string> blank = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.floppies.back() == ',') continue;  // no loop devices here
    put_image_bytes(blank);
    EXPECT_EQ(run(machine(c.floppies), c.keys), 5);
    std::vector<std::string> warnings;
    std::istringstream report(read_host_file(work.file("err")));
    for (std::string line; std::getline(report, line);)
      if (line.rfind(warning, 0) == 0) warnings.push_back(line + "\n");
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST_F(EndToEndTest, BlankImagesOfEveryRunGetSerialNumbersOfTheirOwn) {
  // Two runs at once in the same second, three images each.
  std::string commands;
  for (const char* run : {"a", "b"}) {
    std::string floppies;
    for (int n = 1; n <= 3; ++n)
      floppies += (n == 1 ? "" : ",") + work.file(run + std::to_string(n) + ".img") + ":new";
    commands += shell_quote(builder) + " " + machine(floppies) + " </dev/null 2>/dev/null & ";
  }
  ASSERT_EQ(test_support::run_command(commands + "wait").exit_status, 0);
  std::set<std::string> serials;
  for (const char* run : {"a", "b"})
    for (int n = 1; n <= 3; ++n)
      serials.insert(read_host_file(work.file(run + std::to_string(n) + ".img")).substr(39, 4));
  EXPECT_EQ(serials.size(), 6u);
}

// Letters left out: the CD-ROM drive is D:, the diskette drive A:; a path
// with "=" in it is still a path.
TEST_F(EndToEndTest, DriveLettersLeftOutBuildTheSameDiskettes) {
  fs::create_directories(work.file("a=b"));
  const std::vector<std::string> diskettes = {work.file("a=b/V1.img"), work.file("a=b/V2.img"),
                                              work.file("a=b/V3.img")};
  for (const std::string& image : diskettes) ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  EXPECT_EQ(run("--pace off --cdrom " + shell_quote(sample.iso) + " --floppy " +
                    shell_quote(diskettes[0] + "," + diskettes[1] + "," + diskettes[2]),
                "da\r\r\r\r"),
            0);
  expect_three_good_diskettes(diskettes);
}

TEST_F(EndToEndTest, EveryWayTheRunEndsReportsTheDiskettes) {
  struct Case {
    const char* how;
    std::string floppies, keys;
    int status;
  } cases[] = {
      {"complete build", all_images(), "da\r\r\r\r", 0},
      {"key input ended", all_images(), "da\r", 3},
      {"break key", all_images(), "da\r\x03", 130},
      {"Abort", images[0] + ":ro", "da a", 4},  // write-protected: "Abort, Retry, Fail?"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(blank_images());
    EXPECT_EQ(run(machine(c.floppies), c.keys), c.status);
    const std::string report = read_host_file(work.file("err"));
    EXPECT_NE(report.find("vorka-builder: A: " + images[0] + ": "), std::string::npos) << report;
    EXPECT_EQ(run(machine(c.floppies) + " --quiet", c.keys), c.status);
    EXPECT_EQ(read_host_file(work.file("err")).find(": A: "), std::string::npos);
    EXPECT_EQ(read_host_file(work.file("out")), "");
  }
}

TEST_F(EndToEndTest, FailureStopWritesItsTwoLinesToStandardOutput) {
  const std::string media =
      "--cdrom D=" + shell_quote(cd_without_a_directory()) + " --floppy A=" + images[0];
  EXPECT_EQ(run(media, "da x"), 1);
  // Byte for byte: DOS's text mode ends each line with CR LF.
  EXPECT_EQ(read_host_file(work.file("out")), "ERROR\r\nsystem = 1, error = 13\r\n");
  // Why, and on which diskette, only on standard error; then the report.
  const std::string reason =
      "vorka-builder: A: " + images[0] +
      ": copy D:velkora\\lib A:velkora\\lib /v: File not found - D:velkora\\lib\n";
  const std::string error = read_host_file(work.file("err"));
  EXPECT_EQ(error.substr(0, reason.size()), reason);
  const std::string report = error.substr(std::min(reason.size(), error.size()));
  EXPECT_EQ(report.rfind("vorka-builder: A: " + images[0] + ": ", 0), 0u) << report;
  EXPECT_NE(report.find(" bytes free\n"), std::string::npos) << report;
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  // --quiet leaves out the report, never the reason.
  EXPECT_EQ(run(media + " --quiet", "da x"), 1);
  EXPECT_EQ(read_host_file(work.file("err")), reason);
}

TEST_F(EndToEndTest, ClosedStandardHandlesNeverReachAnImage) {
  // The diskettes are named first, so that without care an image would be
  // the first file opened and take the closed descriptor's number.
  const std::string floppies = "--floppy A=" + shell_quote(all_images()) + " ";
  struct Case {
    const char* what;
    std::string arguments, keys;
  } cases[] = {
      {"failure stop, two lines on standard output",
       floppies + "--cdrom D=" + shell_quote(cd_without_a_directory()), "da x"},
      {"key input ended after disk 1, a message on standard error",
       floppies + "--cdrom D=" + shell_quote(sample.iso), "da "},
  };
  const std::vector<std::string> blank = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(blank);
    const int status = run(c.arguments, c.keys);
    ASSERT_NE(status, 0);
    std::vector<std::string> written;
    for (const std::string& image : images)
      written.push_back(test_support::image_without_entry_times(image));
    ASSERT_FALSE(read_host_file(images[0]) == blank[0]);  // the run wrote disk 1
    for (int closed = 0; closed <= 2; ++closed) {
      SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
      put_image_bytes(blank);
      // Without standard input the keys end at once, before anything is written.
      EXPECT_EQ(run(c.arguments, c.keys, closed), closed == 0 ? 3 : status);
      for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(test_support::fsck_findings(images[i]), "") << images[i];
        if (closed == 0)
          EXPECT_TRUE(read_host_file(images[i]) == blank[i]) << images[i] << " was changed";
        else
          EXPECT_TRUE(test_support::image_without_entry_times(images[i]) == written[i])
              << images[i] << " differs from the run with every handle open";
      }
    }
  }
}

TEST_F(EndToEndTest, KeyInputEndingEndsTheProgram) {
  EXPECT_EQ(run(machine(all_images()), "d"), 3);
  EXPECT_NE(read_host_file(work.file("err")).find("key input ended"), std::string::npos);
  EXPECT_EQ(run(machine(all_images()), "d\x03"), 130);
}

TEST_F(EndToEndTest, SpeakerRecordingHoldsTheRisingTone) {
  const std::string wav = work.file("tone.wav");
  EXPECT_EQ(run(machine(all_images()) + " --speaker-wav " + shell_quote(wav), "d"), 3);
  const std::string bytes = read_host_file(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  size_t sounding = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) sounding += (bytes[i] | bytes[i + 1]) != 0;
  // The Drive Locations window's tone: a few tenths of a second at 22,050 Hz.
  EXPECT_GT(sounding, 22050u / 10);
}

}  // namespace
}  // namespace e2e
