// Whole builds onto a diskette that fails: writes to its tables, its root
// directory or its data failing or landing wrong, flushes failing, once or for
// good, and the operator answering Retry, Fail or Abort. Whatever happens, the
// report says what the diskette holds, nothing listed has wrong bytes, the
// file system is sound, and exit status 0 means three complete diskettes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/machine/failing_medium.h"
#include "platform/host/command_line/command_line.h"
#include "platform/host/machine/machine.h"
#include "platform/host/vt/vt_key_source.h"
#include "support/fat_image_tools.h"
#include "support/headless_home.h"
#include "support/loop_device.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::Fault;
using test_support::FaultKind;
using test_support::FaultRegion;
using test_support::TempDir;
using test_support::worse_than_lost_clusters;

// For Fault::times: every call that touches the region is faulty once the spared ones are through.
constexpr int forever = -1;

// One build: the fault put on the first diskette, the operator's answers, and the status the
// program must end with.
struct Row {
  const char* what;
  Fault fault;
  std::string answers;  // at the prompts, in turn; Fail after them
  // In the table, 0 goes with a fault that Retry got past, 1 with a build that ended with
  // something failed or wrong, and 4 with Abort.
  int exit_status;
};

// Both kinds start from the same image file; for block_device it is attached to a loop device and
// the program is given the device's path instead.
enum class Kind { image_file, block_device };

// Holds one blank 1440 KB image for the whole suite. Each row copies it, so formatting is done
// once and no row sees what another wrote.
class WriteFaults : public testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() {
    // Set before the ASSERT, so TearDownTestSuite has something to delete even if formatting
    // fails.
    blank_ = new TempDir;
    ASSERT_TRUE(test_support::make_fat_image(blank_->file("blank.img"), 1440));
  }
  static void TearDownTestSuite() { delete blank_; }
  static TempDir* blank_;
};
TempDir* WriteFaults::blank_ = nullptr;

// Runs the whole table once for each kind; the function gives the test names a readable ending in
// place of an index.
INSTANTIATE_TEST_SUITE_P(MediumKinds, WriteFaults,
                         testing::Values(Kind::image_file, Kind::block_device),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::image_file ? "ImageFile" : "BlockDevice";
                         });

TEST_P(WriteFaults, TheReportAndTheExitStatusTellWhatTheDisketteHolds) {
  // The numbers in a fault are spared, then times. {tables, error, 2, 1} lets two table writes
  // through and fails the third; after "R" the write is tried again, succeeds, and the build ends
  // with 0. With forever, the retries fail too, and the build ends with 1 once Fail is answered.
  const Row rows[] = {
      {"a table write fails once, Retry", {FaultRegion::tables, FaultKind::error, 2, 1}, "R", 0},
      {"table writes fail for good, Retry then Fail",
       {FaultRegion::tables, FaultKind::error, 2, forever},
       "RRR",
       1},
      {"a directory write fails once, Retry",
       {FaultRegion::directory, FaultKind::error, 2, 1},
       "R",
       0},
      {"directory writes fail for good, Fail",
       {FaultRegion::directory, FaultKind::error, 2, forever},
       "",
       1},
      {"a data write fails once, Retry", {FaultRegion::data, FaultKind::error, 3, 1}, "R", 0},
      {"data writes fail for good, Retry then Fail",
       {FaultRegion::data, FaultKind::error, 3, forever},
       "RR",
       1},
      {"a flush fails once, Retry", {FaultRegion::flush, FaultKind::error, 3, 1}, "R", 0},
      {"a flush fails once, Fail", {FaultRegion::flush, FaultKind::error, 3, 1}, "", 1},
      {"flushes fail for good, Fail", {FaultRegion::flush, FaultKind::error, 3, forever}, "", 1},
      {"a data write lands wrong", {FaultRegion::data, FaultKind::wrong_bytes, 3, 1}, "", 1},
      {"data writes land wrong for good",
       {FaultRegion::data, FaultKind::wrong_bytes, 3, forever},
       "",
       1},
      {"a table write lands wrong", {FaultRegion::tables, FaultKind::wrong_bytes, 2, 1}, "", 1},
      {"a directory write lands wrong",
       {FaultRegion::directory, FaultKind::wrong_bytes, 2, 1},
       "",
       1},
      {"a data write fails once, Abort", {FaultRegion::data, FaultKind::error, 3, 1}, "A", 4},
      {"a flush fails once, Abort", {FaultRegion::flush, FaultKind::error, 3, 1}, "A", 4},
      {"table writes fail for good, Abort",
       {FaultRegion::tables, FaultKind::error, 2, forever},
       "A",
       4},
  };
  const std::string& cd = test_support::shared_sample_cd().directory;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir work;
    std::vector<std::string> images, media;
    // images are the files the host tools read afterwards, media the names given to the program.
    // They differ only for the first diskette, and only when it is a block device.
    for (int n = 1; n <= 3; ++n) {
      images.push_back(work.file("V" + std::to_string(n) + ".img"));
      fs::copy_file(blank_->file("blank.img"), images.back());
      media.push_back(images.back());
    }
    // Declared outside the block below, so that the device outlasts the machine that has it open.
    std::unique_ptr<test_support::LoopDevice> device;
    if (GetParam() == Kind::block_device) {
      device = std::make_unique<test_support::LoopDevice>(images[0]);
      // Skipping leaves the whole test, not just this row.
      if (!device->attached()) GTEST_SKIP() << "no loop devices here";
      media[0] = device->path();
    }
    std::vector<std::string> report;
    int status = 0, faults = 0;
    {
      // Made before the machine, because only media opened while it lives are affected, and
      // destroyed after it, so the fault still holds while the machine shuts down. The path must
      // be the one the machine is given: media[0], not images[0].
      test_support::FailingMedia failing(media[0], row.fault);
      // The keys are "da ", the row's answers, then forty F, so that prompts beyond the row's
      // answers get Fail. "RR" thus retries twice and then gives up.
      test::TestMachine pc(
          {"--cdrom", "D=" + cd, "--floppy", "A=" + media[0] + "," + media[1] + "," + media[2]},
          "da " + row.answers + std::string(40, 'F') + std::string(8, ' '));
      // The status, report and fault count are taken here because the machine and the fault both
      // end with this block.
      status = pc.run_program();
      report = pc.machine().report();
      faults = failing.faults();
    }
    // Detaches the device before the image is read through its file; for an image file there is
    // nothing to reset.
    device.reset();
    // If the fault was never reached, the checks below would prove nothing about it.
    ASSERT_GT(faults, 0) << "the fault never came";
    EXPECT_EQ(status, row.exit_status);

    for (int disk = 1; disk <= 3; ++disk) {
      SCOPED_TRACE("diskette " + std::to_string(disk));
      const std::string& image = images[disk - 1];
      // Its line gives what it holds, or says it is damaged and to be made again.
      std::string line;
      // rfind from position 0 is a test for "starts with". The colon after the path keeps one path
      // from matching a longer one that begins the same way.
      for (const std::string& candidate : report)
        if (candidate.rfind("A: " + media[disk - 1] + ":", 0) == 0) line = candidate;
      ASSERT_FALSE(line.empty()) << testing::PrintToString(report);
      // Only the first diskette has a faulty medium, so only it may be called damaged, and never
      // with exit status 0. What a damaged diskette holds is not compared further.
      if (line.find(": damaged: ") != std::string::npos) {
        EXPECT_EQ(disk, 1) << line;
        EXPECT_NE(status, 0);
        continue;
      }
      EXPECT_EQ(worse_than_lost_clusters(image), "");
      // Holds after a failed build as well: files may be absent, but those present must match the
      // CD.
      EXPECT_EQ(test_support::files_unlike_cd(image, cd), std::vector<std::string>{});
      // The full list of files is due only on success, since a failed or aborted build may have
      // stopped part way.
      if (status == 0) {
        EXPECT_EQ(test_support::mtools_tree(image), test_support::expected_disk_tree(cd, disk));
      }
      unsigned long long listed_files = 0, listed_bytes = 0, listed_free = 0;
      // Reads the counts after the "A: path: " prefix. %*[s,] swallows "s," or "," alone, so "1
      // file," and "2 files," both fit; being suppressed, it does not count towards the 3 values.
      ASSERT_EQ(std::sscanf(line.c_str() + ("A: " + media[disk - 1] + ": ").size(),
                            "%llu file%*[s,] %llu bytes, %llu bytes free", &listed_files,
                            &listed_bytes, &listed_free),
                3)
          << line;
      uint64_t files = 0, bytes = 0;
      // Paths ending in a slash are directories, which the report's file count leaves out.
      for (const std::string& path : test_support::mtools_tree(image))
        if (path.back() != '/') {
          ++files;
          bytes += test_support::mtools_read(image, path).size();
        }
      EXPECT_EQ(listed_files, files) << line;
      EXPECT_EQ(listed_bytes, bytes) << line;
      EXPECT_EQ(listed_free, test_support::mtools_free_bytes(image)) << line;
      // After Abort (4) this text is not required; a build that ended with 1 has to give it for
      // the diskette that failed.
      if (disk == 1 && status != 0 && status != 4) {
        EXPECT_NE(line.find("a write to it failed"), std::string::npos) << line;
      }
    }
  }
}

// With no screen (a scripted run), the prompt is written to the report on
// standard error too, as the writing it failed at: the answer comes from the
// script, and Retry then finishes the build.
TEST(WriteFaultsWithNoScreen, ThePromptGoesToStandardErrorAsAWriteFault) {
  TempDir work;
  std::string floppies;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(test_support::make_fat_image(work.file("V" + std::to_string(n) + ".img"), 1440));
    // Joins the three images into a single option value: "A=V1.img,V2.img,V3.img", each with its
    // folder.
    floppies += (n == 1 ? "A=" : ",") + work.file("V" + std::to_string(n) + ".img");
  }
  const std::string cd = "D=" + test_support::shared_sample_cd().directory;
  const char* argv[] = {"vorka-builder", "--cdrom", cd.c_str(), "--floppy", floppies.c_str()};
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::parse_command_line(5, argv, &options, &error)) << error;
  // Two flushes pass and the third fails, once. It has to be in place before the machine starts
  // and opens the image.
  test_support::FailingMedia failing(work.file("V1.img"),
                                     {FaultRegion::flush, FaultKind::error, 2, 1});
  test_support::HeadlessHome headless;
  // One R for the one prompt expected. Unlike in the table above, no F follows, so a second prompt
  // would not be answered with Fail.
  host::ScriptKeySource keys("da R" + std::string(8, ' '));
  headless.home.keys = &keys;
  std::unique_ptr<host::Machine> machine = host::Machine::start(options, headless.home, &error);
  ASSERT_TRUE(machine) << error;
  EXPECT_EQ(test::run_program_to_exit(), 0);
  // Shows that the fault did come, so that status 0 means a build that recovered and not one that
  // was never disturbed.
  EXPECT_EQ(failing.faults(), 1);
  EXPECT_NE(headless.report.text.find("Write fault error writing drive A\nAbort, Retry, Fail?\n"),
            std::string::npos)
      << headless.report.text;
}

}  // namespace
