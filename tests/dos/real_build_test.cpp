// VORKABLD.COM makes real diskettes in DOSBox with VORKACMD.COM as its
// command interpreter: the whole build from the sample CD onto one fresh
// image (the three disks fit together), and a build onto a nearly full image
// that ends in the failure stop, after VORKACMD's own cases on that full
// disk. The same sessions run the start-up cases: keys from NUL or AUX, and
// a DOS that says it is 1.0. The README's recipe for DOSBox runs as printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "dosbox_session.h"
#include "support/fat_image_tools.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"

namespace {

using dos_test::ProgramRun;
using dos_test::read_file;
using dos_test::RunPlan;
using dos_test::Runs;
using test_support::TempDir;

const char* const own_interpreter = "set COMSPEC=C:\\VORKACMD.COM\n";

// On the full image: BIG needs more clusters than are free and than KEEP,
// which it would overwrite, gives back; REPLACE takes as many clusters as
// OLD, which it overwrites, and more than are free. No copy ends on a
// cluster's end: DOSBox keeps one cluster too many then.
constexpr uint64_t cluster_bytes = 512;
constexpr uint64_t free_clusters = 32;
constexpr uint64_t old_clusters = 40;
const char* const full_disk_cases =
    "/c copy C:\\FULL\\BIG.BIN A:\\KEEP.BIN /v >C:\\FULL1.OUT\r\n"
    "/c copy C:\\FULL\\REPLACE.BIN A:\\OLD.BIN /v >C:\\FULL2.OUT\r\n";

std::string bytes_of(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7919 + seed * 104729) >> 3);
  return bytes;
}

void write_host_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void mcopy_bytes(const TempDir& folder, const std::string& image, const std::string& path,
                 const std::string& bytes) {
  write_host_file(folder.file("mcopy.tmp"), bytes);
  ASSERT_EQ(
      test_support::run_mtools("mcopy -i " + image + " " + folder.file("mcopy.tmp") + " " + path),
      0);
}

// The README's fenced block whose first line begins with `first_line`.
std::string readme_block(const std::string& first_line) {
  std::istringstream readme(read_file(VORKA_SOURCE_DIR "/README.md"));
  std::vector<std::string> blocks;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("```", 0) == 0) {
      inside = !inside;
      if (inside) blocks.emplace_back();
    } else if (inside) {
      blocks.back() += line + "\n";
    }
  }
  for (const std::string& block : blocks)
    if (block.rfind(first_line, 0) == 0) return block;
  return "";
}

// The recipe's commands on the host in a source tree whose build/dos holds
// the DOS programs, with the CD at ~/sdk-cd; then its DOSBox commands as the
// startup batch, only the keys added, redirected from a file, and the exit
// status kept.
void run_readme_recipe(const TempDir& folder, const std::string& cd) {
  namespace fs = std::filesystem;
  const std::string host_commands = readme_block("mkdir -p ~/dos");
  std::string dosbox_commands = readme_block("mount c ~/dos");
  ASSERT_NE(host_commands, "");
  const std::string run_line = "C:\\VORKABLD\n";
  const size_t run = dosbox_commands.find(run_line);
  ASSERT_NE(run, std::string::npos) << dosbox_commands;
  dosbox_commands.insert(run + run_line.size() - 1, " < C:\\KEYS.TXT");

  fs::create_directories(folder.file("tree/build"));
  fs::create_directory_symlink(VORKA_DOS_DIR, folder.file("tree/build/dos"));
  fs::create_directories(folder.file("home"));
  fs::create_directory_symlink(cd, folder.file("home/sdk-cd"));
  ASSERT_EQ(test_support::run_command("cd " + test_support::shell_quote(folder.file("tree")) +
                                      " && HOME=" + test_support::shell_quote(folder.file("home")) +
                                      " sh -e -c " + test_support::shell_quote(host_commands))
                .exit_status,
            0)
      << host_commands;
  write_host_file(folder.file("home/dos/KEYS.TXT"), "da    ");
  // DOSBox's shell makes the file whether or not the condition holds.
  dos_test::run_dosbox(folder, "svga_s3",
                       dosbox_commands + "if errorlevel 1 echo nonzero > C:\\STATUS.TXT\nexit\n");
}

class RealBuildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cd = test_support::shared_sample_cd().directory;
    build = new TempDir;
    full = new TempDir;
    ASSERT_TRUE(test_support::make_fat_image(build->file("A.IMG"), 1440));
    const std::string dos_one =
        "ver set 1 0\nC:\\VORKABLD.COM > C:\\DOS1.OUT\n"
        "if errorlevel 1 echo nonzero > C:\\DOS1.ERR\nver set 5 0\n";
    build_runs = new Runs(
        dos_test::run_session(*build, "svga_s3", cd, build->file("A.IMG"),
                              {{"COMPLETE", "da    ", std::string("cls\n") + own_interpreter},
                               {"KEYSNUL", "", "cls\n", false, "VORKABLD.COM", "NUL"},
                               {"KEYSAUX", "", "cls\n", false, "VORKABLD.COM", "AUX"}},
                              dos_one));

    // The full image: OLD.BIN, KEEP.BIN and a filler leave `free_clusters` free.
    const std::string image = full->file("A.IMG");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
    mcopy_bytes(*full, image, "::/OLD.BIN", bytes_of(old_clusters * cluster_bytes, 1));
    mcopy_bytes(*full, image, "::/KEEP.BIN", "keep");
    const uint64_t free_bytes = test_support::mtools_free_bytes(image);
    mcopy_bytes(*full, image, "::/FILLER.BIN",
                bytes_of(free_bytes - free_clusters * cluster_bytes, 2));
    ASSERT_EQ(test_support::mtools_free_bytes(image), free_clusters * cluster_bytes);
    write_host_file(full->file("c/FULL/BIG.BIN"),
                    bytes_of((free_clusters + 1) * cluster_bytes + 1, 3));
    write_host_file(full->file("c/FULL/REPLACE.BIN"),
                    bytes_of(old_clusters * cluster_bytes - 100, 4));
    write_host_file(full->file("c/FULL.CAS"), full_disk_cases);
    full_runs = new Runs(dos_test::run_session(
        *full, "svga_s3", cd, image,
        {{"FULLSTOP", "da  ",
          std::string("cls\nC:\\CASES.COM C:\\FULL.CAS C:\\FULL.LOG C:\\VORKACMD.COM\n") +
              own_interpreter,
          true}}));
    recipe = new TempDir;
    run_readme_recipe(*recipe, cd);
  }

  static void TearDownTestSuite() {
    delete recipe;
    delete build_runs;
    delete full_runs;
    delete build;
    delete full;
  }

  static std::string cd;
  static TempDir* build;
  static TempDir* full;
  static TempDir* recipe;
  static Runs* build_runs;
  static Runs* full_runs;
};

std::string RealBuildTest::cd;
TempDir* RealBuildTest::build = nullptr;
TempDir* RealBuildTest::full = nullptr;
TempDir* RealBuildTest::recipe = nullptr;
Runs* RealBuildTest::build_runs = nullptr;
Runs* RealBuildTest::full_runs = nullptr;

// Every path of the plan's three disks, as mtools lists them.
std::set<std::string> planned_tree(const std::string& cd) {
  std::set<std::string> tree;
  for (int disk = 1; disk <= 3; ++disk)
    for (const std::string& path : test_support::expected_disk_tree(cd, disk)) tree.insert(path);
  return tree;
}

bool is_file(const std::string& tree_path) { return tree_path.back() != '/'; }

// The image holds every path of the plan's three disks, each file as on the
// CD, and nothing else; fsck.fat finds nothing wrong.
void expect_whole_plan(const std::string& cd, const std::string& image) {
  const std::set<std::string> planned = planned_tree(cd);
  EXPECT_EQ(test_support::mtools_tree(image),
            std::vector<std::string>(planned.begin(), planned.end()));
  for (const std::string& path : planned)
    if (is_file(path)) {
      EXPECT_TRUE(test_support::mtools_read(image, path) ==
                  read_file(test_support::cd_file(cd, path)))
          << path;
    }
  EXPECT_EQ(test_support::fsck_findings(image), "");
}

TEST_F(RealBuildTest, CompleteBuildWritesEveryPlannedFileAsOnTheCd) {
  EXPECT_EQ(build_runs->at("COMPLETE").return_code, 0);
  expect_whole_plan(cd, build->file("A.IMG"));
}

TEST_F(RealBuildTest, ReadmeRecipeBuildsAsPrinted) {
  ASSERT_TRUE(std::filesystem::exists(recipe->file("home/dos/STATUS.TXT")));
  EXPECT_EQ(read_file(recipe->file("home/dos/STATUS.TXT")), "");  // exit status 0
  expect_whole_plan(cd, recipe->file("home/VORKA.img"));
}

TEST_F(RealBuildTest, FullDiskRefusesWhatDoesNotFitAndReplacesWhatDoes) {
  EXPECT_EQ(dos_test::lines_of(read_file(full->file("c/FULL.LOG"))),
            (std::vector<std::string>{"1 kept", "0 kept"}));
  EXPECT_EQ(read_file(full->file("c/FULL1.OUT")),
            "Insufficient disk space\r\n        0 file(s) copied\r\n");
  EXPECT_EQ(read_file(full->file("c/FULL2.OUT")), "        1 file(s) copied\r\n");
  const std::string image = full->file("A.IMG");
  EXPECT_EQ(test_support::mtools_read(image, "::/KEEP.BIN"), "keep");
  EXPECT_TRUE(test_support::mtools_read(image, "::/OLD.BIN") ==
              read_file(full->file("c/FULL/REPLACE.BIN")));
}

TEST_F(RealBuildTest, BuildOntoAFullDiskStopsAndLeavesNoHalfFile) {
  const ProgramRun& stop = full_runs->at("FULLSTOP");
  EXPECT_EQ(stop.return_code, 1);
  const std::vector<std::string> output = dos_test::lines_of(stop.output);
  ASSERT_EQ(output.size(), 2u) << stop.output;
  EXPECT_EQ(output[0], "ERROR");
  EXPECT_EQ(output[1].rfind("system = 1, error = ", 0), 0u) << output[1];

  // What is there is whole and as on the CD; some of the plan is not there.
  const std::string image = full->file("A.IMG");
  const std::set<std::string> planned = planned_tree(cd);
  size_t planned_files_there = 0;
  for (const std::string& path : test_support::mtools_tree(image)) {
    if (!is_file(path) || path == "::/OLD.BIN" || path == "::/KEEP.BIN" || path == "::/FILLER.BIN")
      continue;
    ASSERT_TRUE(planned.count(path)) << path;
    EXPECT_TRUE(test_support::mtools_read(image, path) ==
                read_file(test_support::cd_file(cd, path)))
        << path;
    ++planned_files_there;
  }
  EXPECT_GT(planned_files_there, 0u);
  EXPECT_LT(planned_files_there,
            static_cast<size_t>(std::count_if(planned.begin(), planned.end(), is_file)));
  EXPECT_EQ(test_support::fsck_findings(image), "");
}

TEST_F(RealBuildTest, KeysFromADeviceThatGivesNoneEndTheRun) {
  for (const char* run : {"KEYSNUL", "KEYSAUX"}) {
    SCOPED_TRACE(run);
    const ProgramRun& keys = build_runs->at(run);
    EXPECT_EQ(keys.return_code, 3);
    // It ended at the first question: the CD-ROM drive's.
    EXPECT_EQ(keys.after.text(6, 11, 44), "Drive Letter for Ostrel's SDK CD: ");
  }
}

TEST_F(RealBuildTest, DosOneGetsTheMessageAndAnOrdinaryEnd) {
  EXPECT_EQ(read_file(build->file("c/DOS1.OUT")), "VORKABLD needs DOS 2.0 or later\r\n");
  // The shell makes the file whether or not the condition holds: empty, the
  // exit code was 0.
  EXPECT_EQ(read_file(build->file("c/DOS1.ERR")), "");
}

}  // namespace
