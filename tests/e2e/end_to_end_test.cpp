// The built program end to end: scripted keys on standard input, and runs in
// a real terminal read back through tmux.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "support/fat_image_editor.h"
#include "support/fat_image_tools.h"
#include "support/loop_device.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/virtual_terminal.h"

namespace {

namespace fs = std::filesystem;
using test_support::shell_quote;
using test_support::TempDir;

const std::string builder = VORKA_BUILDER_EXE;
const std::string next_diskette = "\x1b[1;5S";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      images.push_back(work.file("VORKA" + std::to_string(n) + ".img"));
      ASSERT_TRUE(test_support::make_fat_image(images.back(), 1440));
    }
  }

  // Runs the builder with `arguments` and `keys` on standard input, with
  // descriptor `closed_handle` (0 to 2) closed, if any.
  int run(const std::string& arguments, const std::string& keys, int closed_handle = -1) {
    std::ofstream(work.file("keys"), std::ios::binary) << keys;
    const std::string handles[] = {"< " + shell_quote(work.file("keys")), "> " + shell_quote(work.file("out")),
                                   "2> " + shell_quote(work.file("err"))};
    std::string command = shell_quote(builder) + " " + arguments;
    for (int fd = 0; fd <= 2; ++fd) command += " " + (fd == closed_handle ? std::to_string(fd) + "<&-" : handles[fd]);
    return test_support::run_command(command).exit_status;
  }

  std::string machine(const std::string& floppies) const {
    return "--cdrom D=" + shell_quote(sample.iso) + " --floppy A=" + shell_quote(floppies);
  }
  std::string all_images() const { return images[0] + "," + images[1] + "," + images[2]; }

  // The bytes of each image, in order; put_image_bytes gives them back.
  std::vector<std::string> image_bytes() const {
    std::vector<std::string> bytes;
    for (const std::string& image : images) bytes.push_back(read_file(image));
    return bytes;
  }
  void put_image_bytes(const std::vector<std::string>& bytes) const {
    for (size_t i = 0; i < images.size(); ++i) std::ofstream(images[i], std::ios::binary) << bytes[i];
  }

  // A sample CD folder in the work folder without velkora\lib, whose copy
  // then ends the build in the failure stop; its path.
  std::string cd_without_a_directory() {
    const std::string cd = work.file("broken-cd");
    test_support::make_sample_cd(cd);
    fs::remove_all(cd + "/WORKSHOP/VORKA/VELKORA/LIB");
    return cd;
  }

  // Disk n on `diskettes[n - 1]`: exactly its files, byte for byte, on a sound file system.
  void expect_three_good_diskettes(const std::vector<std::string>& diskettes) {
    for (int disk = 1; disk <= 3; ++disk) {
      SCOPED_TRACE("disk " + std::to_string(disk));
      EXPECT_EQ(test_support::fsck_findings(diskettes[disk - 1]), "");
      EXPECT_EQ(test_support::mtools_tree(diskettes[disk - 1]),
                test_support::expected_disk_tree(sample.directory, disk));
      EXPECT_EQ(test_support::files_unlike_cd(diskettes[disk - 1], sample.directory),
                std::vector<std::string>{});
    }
  }
  void expect_three_good_diskettes() { expect_three_good_diskettes(images); }

  // The report's line for `diskette` holding disk `disk`, counted by peer tools.
  std::string report_line(const std::string& diskette, int disk) const {
    uint64_t files = 0, bytes = 0;
    for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk))
      if (path.back() != '/') {
        ++files;
        bytes += fs::file_size(test_support::cd_file(sample.directory, path));
      }
    return "vorka-builder: A: " + diskette + ": " + std::to_string(files) + " files, " +
           std::to_string(bytes) + " bytes, " +
           std::to_string(test_support::mtools_free_bytes(diskette)) + " bytes free\n";
  }
  std::string three_disks_report() const {
    return report_line(images[0], 1) + report_line(images[1], 2) + report_line(images[2], 3);
  }

  const test_support::SharedSampleCd& sample = test_support::shared_sample_cd();
  TempDir work;
  std::vector<std::string> images;
};


TEST_F(EndToEndTest, ScriptedRunWithWrongAnswersOnTheWay) {
  // A wrong CD letter, the right one, an empty diskette drive, then Ctrl-F4
  // and a ready diskette; Ctrl-F4 again between the disks.
  const std::string keys = "x d" "a  " + next_diskette + "a " + next_diskette + " " + next_diskette + "  ";
  EXPECT_EQ(run(machine("," + all_images()) + " --pace on --quiet", keys), 0);
  EXPECT_EQ(read_file(work.file("out")), "");  // nothing is drawn when output is no terminal
  EXPECT_EQ(read_file(work.file("err")), "");  // --quiet: no report
  expect_three_good_diskettes();
}

TEST_F(EndToEndTest, TheChangerPutsEachDiskOnItsOwnImage) {
  EXPECT_EQ(run(machine(all_images()), "da\r\r\r\r"), 0);  // no Ctrl-F4 at all
  EXPECT_EQ(read_file(work.file("out")), "");
  expect_three_good_diskettes();
  EXPECT_EQ(read_file(work.file("err")), three_disks_report());  // and no warning
}

TEST_F(EndToEndTest, AKeyWithoutACharacterAnswersOneDisketteWait) {
  // Changes by hand, each wait answered by an arrow or function key: its scan
  // code must not answer the next wait and put two disks on one image.
  const std::string keys = "da\x1b[A" + next_diskette + "\x1bOQ" + next_diskette + "\x1b[24~\x1b[B";
  EXPECT_EQ(run(machine(all_images()) + " --changer manual", keys), 0);
  expect_three_good_diskettes();
  EXPECT_EQ(read_file(work.file("err")), three_disks_report());
}

TEST_F(EndToEndTest, NewImagesAndAChangeByHandThatStands) {
  const std::vector<std::string> made = {work.file("NEW1.img"), work.file("NEW2.img"),
                                         work.file("NEW3.img")};
  // Ctrl-F4 at the first wait inserts NEW2.img; the key after it changes nothing more.
  const std::string keys = "da\r" + next_diskette + "\r\r\r";
  EXPECT_EQ(run(machine(made[0] + ":new," + made[1] + ":new," + made[2] + ":new"), keys), 0);
  expect_three_good_diskettes(made);
  EXPECT_EQ(read_file(work.file("err")).find("warning"), std::string::npos);
}

TEST_F(EndToEndTest, CtrlF4PastTheLastImageLeavesTheDriveEmpty) {
  const std::vector<std::string> before = image_bytes();
  // Round the list, the third Ctrl-F4 would put VORKA1.img back and disk 1 would go on it.
  EXPECT_EQ(run(machine(all_images()), next_diskette + next_diskette + next_diskette + "da  "), 3);
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(read_file(images[i]), before[i]) << images[i];
  const std::string report = read_file(work.file("err"));
  for (const std::string& image : images)
    EXPECT_NE(report.find("A: " + image + ": 0 files, 0 bytes, 1457664 bytes free, never written\n"),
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
  const std::string report = read_file(work.file("err"));
  EXPECT_EQ(report.find("in use"), std::string::npos) << report;
  EXPECT_NE(report.find("vorka-builder: warning: A: " + images[0] + " got the writes of disks 1, 2 "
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
      {"one image for three disks: the first key at each wait between disks is held", images[0],
       "da\r\r\r\r\r\r", {warning + images[0] + " got the writes of disks 1, 2 and 3" + merged}},
      {"Ctrl-F4 at the first question", all_images(), next_diskette + "da\r\r\r\r\r",
       {warning + images[0] + " was skipped: left unwritten while a diskette listed after it was written\n",
        warning + images[2] + " got the writes of disks 2 and 3" + merged}},
      {"the first image listed again", images[0] + "," + images[1] + "," + images[0], "da\r\r\r\r",
       {warning + images[0] + " got the writes of disks 1 and 3" + merged}},
      {"a hard link to the first image", images[0] + "," + images[1] + "," + link, "da\r\r\r\r",
       {warning + images[0] + " got the writes of disks 1 and 3" + merged}},
      {"a loop device over the first image", images[0] + "," + images[1] + "," + (loop.attached() ? loop.path() : ""),
       "da\r\r\r\r", {warning + images[0] + " got the writes of disks 1 and 3" + merged}},
  };
  const std::vector<std::string> blank = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.floppies.back() == ',') continue;  // no loop devices here
    put_image_bytes(blank);
    EXPECT_EQ(run(machine(c.floppies), c.keys), 5);
    std::vector<std::string> warnings;
    std::istringstream report(read_file(work.file("err")));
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
    for (int n = 1; n <= 3; ++n) serials.insert(read_file(work.file(run + std::to_string(n) + ".img")).substr(39, 4));
  EXPECT_EQ(serials.size(), 6u);
}

// "vorka-builder: disk N of 3: A: IMAGE: F files, B bytes", as --batch says disk n
// was finished on `diskette`, counted by peer tools.
std::string disk_finished_line(const std::string& diskette, int disk, const std::string& cd) {
  uint64_t files = 0, bytes = 0;
  for (const std::string& path : test_support::expected_disk_tree(cd, disk))
    if (path.back() != '/') {
      ++files;
      bytes += fs::file_size(test_support::cd_file(cd, path));
    }
  const auto grouped = [](uint64_t number) {
    std::string digits = std::to_string(number), text;
    for (size_t i = 0; i < digits.size(); ++i)
      text += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + std::string(1, digits[i]);
    return text;
  };
  return "vorka-builder: disk " + std::to_string(disk) + " of 3: A: " + diskette + ": " + grouped(files) +
         " files, " + grouped(bytes) + " bytes\n";
}

TEST_F(EndToEndTest, BatchBuildsThreeDiskettesWithStandardInputAtDevNull) {
  const int status = test_support::run_command(shell_quote(builder) + " --batch " + machine(all_images()) +
                                               " </dev/null >" + shell_quote(work.file("out")) + " 2>" +
                                               shell_quote(work.file("err")))
                         .exit_status;
  EXPECT_EQ(status, 0);
  expect_three_good_diskettes();
  EXPECT_EQ(read_file(work.file("out")), "");
  std::string finished;
  for (int disk = 1; disk <= 3; ++disk) finished += disk_finished_line(images[disk - 1], disk, sample.directory);
  EXPECT_EQ(read_file(work.file("err")), finished + three_disks_report());
}

TEST_F(EndToEndTest, BatchEndsWhereAPersonWouldHaveToAnswer) {
  const std::string no_vorka = work.file("no-vorka");
  fs::create_directory(no_vorka);
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    std::vector<std::string> err_lines;  // in this order on standard error
    std::string out;
  } cases[] = {
      {"a CD without the source directory", "--cdrom D=" + shell_quote(no_vorka) + " --floppy A=" +
                                                shell_quote(images[0]),
       3,
       {"vorka-builder: Drive Letter for Ostrel's SDK CD: D\n",
        "vorka-builder: Sorry, VORKA Directory can't be found\n", "vorka-builder: Press key to continue\n",
        "vorka-builder: --batch: the answer D was refused (the program asked again)\n"},
       ""},
      {"no diskette in the drive", machine("," + images[0]), 3,
       {"vorka-builder: Enter Drive Letter to copy files to: A\n",
        "vorka-builder: Sorry, drive is not ready\n", "vorka-builder: Press any key to continue\n",
        "vorka-builder: --batch: the answer A was refused (the program asked again)\n"},
       ""},
      {"a write-protected diskette: Fail, then the failure stop", machine(images[0] + ":ro"), 1,
       {"vorka-builder: Write protect error writing drive A\n", "vorka-builder: Abort, Retry, Fail? F\n"},
       "ERROR\r\n"},
      {"one image for three disks", machine(images[0]), 5,
       {disk_finished_line(images[0], 1, sample.directory),
        "vorka-builder: warning: A: " + images[0] + " got the writes of disks 1, 2 and 3"},
       ""},
  };
  const std::vector<std::string> blank = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(blank);
    EXPECT_EQ(run("--batch " + c.arguments, ""), c.status);
    const std::string err = read_file(work.file("err"));
    size_t at = 0;
    for (const std::string& line : c.err_lines) {
      const size_t found = err.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << err;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(read_file(work.file("out")).substr(0, c.out.size()), c.out);
  }
}

TEST_F(EndToEndTest, DryRunWritesNothingAndListsWhatEachDisketteWouldHold) {
  const std::string folder = work.file("folder"), made = work.file("NEW.img");
  fs::create_directory(folder);
  std::ofstream(folder + "/KEEP.TXT") << "kept";
  const std::string built = work.file("BUILT.img");  // a diskette holding a build already
  ASSERT_TRUE(test_support::make_fat_image(built, 1440));
  ASSERT_EQ(run("--batch " + machine(built + "," + images[1] + "," + images[2]), ""), 0);
  struct Case {
    const char* what;
    std::vector<std::string> diskettes;  // for disks 1 to 3
    std::string keys;
  } cases[] = {
      {"blank images, unattended", {images[0], images[1], images[2]}, ""},
      {"an image built before, a folder and one to make", {built, folder, made + ":new"}, ""},
      {"by keys, without --batch", {images[0], images[1], images[2]}, "da\r\r\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> before;
    for (const std::string& image : {images[0], images[1], images[2], built}) before.push_back(read_file(image));
    const std::string list = c.diskettes[0] + "," + c.diskettes[1] + "," + c.diskettes[2];
    EXPECT_EQ(run(std::string(c.keys.empty() ? "--batch " : "") + "--dry-run " + machine(list), c.keys), 0);
    size_t n = 0;
    for (const std::string& image : {images[0], images[1], images[2], built})
      EXPECT_TRUE(read_file(image) == before[n++]) << image << " changed";
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    const std::string report = read_file(work.file("err"));
    for (int disk = 1; disk <= 3; ++disk) {
      const std::string name = c.diskettes[disk - 1].substr(0, c.diskettes[disk - 1].rfind(":new"));
      for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk)) {
        if (path.back() == '/') continue;
        std::string dos_path = path.substr(2);
        std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
        const std::string line = "vorka-builder: dry run: A: " + name + ": " + dos_path + ", ";
        EXPECT_NE(report.find(line), std::string::npos) << line;
      }
    }
    // The folder's own file is on its diskette in memory.
    EXPECT_EQ(report.find("vorka-builder: dry run: A: " + folder + ": \\KEEP.TXT, 4 bytes\n") != std::string::npos,
              c.diskettes[1] == folder)
        << report;
    EXPECT_NE(report.find("vorka-builder: dry run: nothing was written to any diskette\n"), std::string::npos);
  }
  // Write-protected, its copy is too: the run fails as the real one would.
  for (const std::string& protected_medium : {folder + ":ro", images[0] + ":ro", made + ":new:ro"}) {
    SCOPED_TRACE(protected_medium);
    EXPECT_EQ(run("--batch --dry-run " + machine(protected_medium), ""), 1);
    EXPECT_NE(read_file(work.file("err")).find("vorka-builder: Write protect error writing drive A\n"),
              std::string::npos);
  }
}

TEST_F(EndToEndTest, VerifyTellsACorrectSetFromAChangedOne) {
  ASSERT_EQ(run("--batch " + machine(all_images()), ""), 0);
  const std::vector<std::string> built = image_bytes();
  const std::string folders = work.file("f1") + "," + work.file("f2") + "," + work.file("f3");
  for (const char* name : {"f1", "f2", "f3"}) fs::create_directory(work.file(name));
  ASSERT_EQ(run("--batch " + machine(folders), ""), 0);
  const std::string unlike = "vorka-builder: verify: A: ";
  struct Case {
    const char* what;
    std::string floppies;
    std::function<void()> change;
    int status;
    std::vector<std::string> found;  // lines of standard error
  } cases[] = {
      {"the set as built", all_images(), [] {}, 0,
       {unlike + images[1] + ": holds disk 2 exactly, 7 files byte for byte\n",
        "vorka-builder: verify: every diskette holds exactly its disk\n"}},
      {"folders as built", folders, [] {}, 0, {"vorka-builder: verify: every diskette holds exactly its disk\n"}},
      {"a file changed", all_images(),
       [&] { ASSERT_EQ(test_support::run_mtools("mcopy -o -i " + shell_quote(images[1]) + " " +
                                                shell_quote(work.file("keys")) + " ::/FILES02.DAT"), 0); },
       6, {unlike + images[1] + ": different bytes \\FILES02.DAT\n"}},
      {"a file gone and one more", all_images(),
       [&] {
         ASSERT_EQ(test_support::run_mtools("mdel -i " + shell_quote(images[0]) + " ::/INSTALL.EXE"), 0);
         ASSERT_EQ(test_support::run_mtools("mmd -i " + shell_quote(images[2]) + " ::/MORE"), 0);
       },
       6, {unlike + images[0] + ": missing \\INSTALL.EXE\n", unlike + images[2] + ": extra \\MORE\\\n"}},
      {"the diskettes in another order", images[1] + "," + images[0] + "," + images[2], [] {}, 6,
       {unlike + images[1] + ": missing \\FILES01.DAT\n", unlike + images[0] + ": extra \\FILES01.DAT\n"}},
      {"one diskette for every disk", images[0], [] {}, 6,
       {unlike + images[0] + ": the build put disks 1, 2 and 3 on it, one too many\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(built);
    c.change();
    const std::vector<std::string> before = image_bytes();
    EXPECT_EQ(run("--batch --verify " + machine(c.floppies), ""), c.status);
    EXPECT_TRUE(image_bytes() == before) << "verify wrote to a diskette";
    const std::string err = read_file(work.file("err"));
    for (const std::string& line : c.found) EXPECT_NE(err.find(line), std::string::npos) << line << " in\n" << err;
  }
}

TEST_F(EndToEndTest, UnusableMediaAreRefusedBeforeAnythingStarts) {
  const std::string written = images[1];
  ASSERT_EQ(test_support::run_mtools("mmd -i " + shell_quote(written) + " ::/KEEP"), 0);
  const std::string zeros = work.file("zeros.img"), odd = work.file("odd.img");
  const std::string small = work.file("160.img"), double_sided = work.file("320.img");
  for (const auto& [path, bytes] : {std::pair{zeros, 1474560}, std::pair{odd, 1000000}}) {
    std::ofstream{path};
    fs::resize_file(path, bytes);
  }
  ASSERT_TRUE(test_support::make_fat_image(small, 160));
  ASSERT_TRUE(test_support::make_fat_image(double_sided, 320));
  const std::string sizes = "180 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB or 2.88 MB";
  struct Case {
    std::string floppies, message;
  } cases[] = {
      {written + ":new", written + ": exists and is not a blank diskette image; \":new\" never writes "
                                   "over a file (delete it, or give it without \":new\")"},
      {zeros, zeros + ": not formatted: format it with \"mkfs.fat " + zeros +
                  "\", or delete it and give " + zeros + ":new"},
      {odd, odd + ": 1000000 bytes is not a standard diskette size; the sizes accepted are " + sizes},
      {small, small + ": a 160 KB diskette has 8 sectors a track and never passes the diskette "
                      "test; the sizes that work are " + sizes},
      {double_sided, double_sided + ": a 320 KB diskette has 8 sectors a track and never passes "
                                    "the diskette test; the sizes that work are " + sizes},
      {images[0] + "," + work.file("made.img") + ":new=100",
       work.file("made.img") + ": cannot make a diskette of 100 KB; the sizes are " + sizes},
      {work.path() + ":new", work.path() + ": a folder; \":new\" makes diskette image files"},
      {work.file("made.img") + ":new," + odd,  // what it made is taken back
       odd + ": 1000000 bytes is not a standard diskette size; the sizes accepted are " + sizes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floppies);
    std::map<std::string, std::string> before;
    for (const fs::directory_entry& file : fs::directory_iterator(work.path()))
      if (file.is_regular_file()) before[file.path()] = read_file(file.path());
    EXPECT_EQ(run(machine(c.floppies), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_file(work.file("err")), "vorka-builder: --floppy A=" + c.floppies + ": " + c.message + "\n");
    EXPECT_EQ(read_file(work.file("out")), "");
    before.erase(work.file("err"));
    before.erase(work.file("keys"));
    for (const auto& [path, contents] : before) EXPECT_EQ(read_file(path), contents) << path;
  }
  EXPECT_FALSE(fs::exists(work.file("made.img")));
  // Whatever stops the machine after the diskette drive made its image.
  const std::string made = work.file("made.img") + ":new";
  for (const std::string& refused :
       {"--cdrom D=" + work.file("no-cd") + " --floppy A=" + made, machine(made) + " --floppy B=" + made,
        machine(made) + " --speaker-wav " + work.file("no/such/folder.wav")}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(run(refused, ""), 2);
    EXPECT_FALSE(fs::exists(work.file("made.img")));
  }
  // One image in both drives, by another path, is named as such.
  fs::create_symlink(images[2], work.file("link.img"));
  EXPECT_EQ(run(machine(images[2]) + " --floppy B=," + work.file("link.img"), ""), 2);
  EXPECT_EQ(read_file(work.file("err")), "vorka-builder: --floppy B=," + work.file("link.img") + ": " +
                                             work.file("link.img") + ": the same medium as " + images[2] +
                                             " of --floppy A=" + images[2] + "; a diskette is in one drive at a time\n");
}

// Slips of the command line that are refused at start with what to give
// instead; a CD with no folder to give instead still runs, as the program
// has its own message for it.
TEST_F(EndToEndTest, StartUpRefusalsSayWhatToGive) {
  test_support::make_sample_cd(work.file("parent/cd"));
  fs::create_directories(work.file("empty"));
  const std::string parent = work.file("parent"), missing = work.file("missing.img");
  struct Case {
    std::string arguments;
    int status;
    std::string first_line;  // of standard error
  } cases[] = {
      {"--cdrom " + parent + " --floppy " + all_images(), 2,
       "vorka-builder: --cdrom D=" + parent + ": holds no \\WORKSHOP\\VORKA; give --cdrom D=" + parent + "/cd"},
      {"--cdrom " + parent + "/cd/WORKSHOP/VORKA --floppy " + all_images(), 2,
       "vorka-builder: --cdrom D=" + parent + "/cd/WORKSHOP/VORKA: holds no \\WORKSHOP\\VORKA; give --cdrom D=" +
           parent + "/cd"},
      {"--cdrom " + sample.iso + " --floppy " + missing, 2,
       "vorka-builder: --floppy A=" + missing + ": " + missing +
           ": No such file or directory (give FILE:new to create it)"},
      {"--cdrom " + work.file("empty") + " --floppy " + all_images(), 3,
       "vorka-builder: key input ended before the program finished"},
  };
  const std::vector<std::string> before = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run("--pace off " + c.arguments, "d"), c.status);
    const std::string error = read_file(work.file("err"));
    EXPECT_EQ(error.substr(0, error.find('\n')), c.first_line);
  }
  // The CD without a folder to give ran, and its report says what it lacks.
  EXPECT_NE(read_file(work.file("err")).find("\nvorka-builder: D: holds no \\WORKSHOP\\VORKA\n"), std::string::npos);
  EXPECT_TRUE(image_bytes() == before);  // nothing was written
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
    for (const std::string& image : images) {
      fs::remove(image);
      ASSERT_TRUE(test_support::make_fat_image(image, 1440));
    }
    EXPECT_EQ(run(machine(c.floppies), c.keys), c.status);
    const std::string report = read_file(work.file("err"));
    EXPECT_NE(report.find("vorka-builder: A: " + images[0] + ": "), std::string::npos) << report;
    EXPECT_EQ(run(machine(c.floppies) + " --quiet", c.keys), c.status);
    EXPECT_EQ(read_file(work.file("err")).find(": A: "), std::string::npos);
    EXPECT_EQ(read_file(work.file("out")), "");
  }
}

// The diskettes are the same bytes (but for the times of their entries)
// whatever the CD is and whatever holds the diskettes: image files, or loop
// devices over them standing in for diskettes in a USB drive.
TEST_F(EndToEndTest, EveryKindOfMediumGetsTheSameDiskettes) {
  const std::string keys = "da " + next_diskette + " " + next_diskette + "  ";
  const std::vector<std::string> blank = image_bytes();
  std::vector<std::string> reference;
  ASSERT_EQ(run(machine(all_images()), keys), 0);
  for (const std::string& image : images) reference.push_back(test_support::image_without_entry_times(image));
  expect_three_good_diskettes();

  struct Case {
    const char* what;
    bool cd_folder;
    bool block_devices;
  } cases[] = {
      {"CD folder onto image files", true, false},
      {"CD image onto block devices", false, true},
      {"CD folder onto block devices", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(blank);
    {
      std::vector<std::unique_ptr<test_support::LoopDevice>> devices;
      std::string floppies = all_images();
      if (c.block_devices) {
        floppies.clear();
        for (const std::string& image : images) {
          devices.push_back(std::make_unique<test_support::LoopDevice>(image));
          if (!devices.back()->attached()) GTEST_SKIP() << "no loop devices here";
          floppies += (floppies.empty() ? "" : ",") + devices.back()->path();
        }
      }
      const std::string cd = c.cd_folder ? sample.directory : sample.iso;
      EXPECT_EQ(run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(floppies), keys), 0);
    }
    expect_three_good_diskettes();
    for (size_t i = 0; i < images.size(); ++i)
      EXPECT_TRUE(test_support::image_without_entry_times(images[i]) == reference[i]) << images[i] << " differs";
  }
}

TEST_F(EndToEndTest, RealDisketteRecipeOverALoopDevice) {
  // The diskette formatted in its drive as the README says, then the device
  // listed once per diskette, and given once: opened, locked and read afresh
  // at each change without locking itself out. Nobody changes the diskette
  // here: the first key at each wait between disks is held, the second
  // writes on, and the report warns of it.
  for (int listed : {3, 1}) {
    SCOPED_TRACE(listed);
    fs::remove(images[0]);
    std::ofstream{images[0]};
    fs::resize_file(images[0], 1474560);
    const test_support::LoopDevice device(images[0]);
    if (!device.attached()) GTEST_SKIP() << "no loop devices here";
    ASSERT_EQ(test_support::run_command("mkfs.fat " + shell_quote(device.path()) + " >/dev/null").exit_status, 0);
    std::string floppies = device.path();
    for (int more = 1; more < listed; ++more) floppies += "," + device.path();
    EXPECT_EQ(run(machine(floppies), "da\r\r\r\r\r\r"), 5);
    const std::string report = read_file(work.file("err"));
    EXPECT_EQ(report.find("in use"), std::string::npos) << report;
    EXPECT_NE(report.find("warning: A: " + device.path() + " got the writes of disks 1, 2 and 3"),
              std::string::npos)
        << report;
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    const std::vector<std::string> tree = test_support::mtools_tree(images[0]);
    for (int disk = 1; disk <= 3; ++disk)
      for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk))
        EXPECT_TRUE(std::binary_search(tree.begin(), tree.end(), path)) << path;
  }
}

// A diskette whose file system fsck.fat would repair is refused before
// anything is written, however it is damaged (the nested cross-links once
// took time doubling with each level); one that only has lost clusters, as a
// crash leaves it, is built on and the report says so.
TEST_F(EndToEndTest, DamagedDisketteIsRefusedUntouchedAndLostClustersAreNoted) {
  std::ofstream(work.file("a.txt")) << std::string(3000, 'a');
  std::ofstream(work.file("b.txt")) << std::string(1000, 'b');
  ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(images[1]) + " " + shell_quote(work.file("a.txt")) +
                                     " " + shell_quote(work.file("b.txt")) + " ::/"),
            0);
  const std::string crafted = work.file("crafted.img");
  test_support::make_nested_directories_image(crafted, 30, true);
  {
    test_support::FatImageEditor editor(images[1]);
    editor.set_fat(editor.chain("B.TXT").back(), editor.chain("A.TXT").back());
    editor.save();
  }
  struct Case {
    std::string floppies, damaged, damage;
  } cases[] = {
      {all_images(), images[1], "\\B.TXT shares clusters with \\A.TXT"},
      {images[0] + "," + crafted, crafted, "\\L0\\X1: the directory \\L0\\L1 reached a second time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floppies);
    const std::string before = read_file(c.damaged);
    EXPECT_EQ(run(machine(c.floppies), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_file(work.file("err")), "vorka-builder: --floppy A=" + c.floppies + ": " + c.damaged + ": damaged: " +
                                               c.damage + "; run \"fsck.fat -a " + c.damaged +
                                               "\" to repair it, or use another diskette\n");
    EXPECT_TRUE(read_file(c.damaged) == before) << c.damaged << " was changed";
  }

  for (const std::string& image : images) {
    fs::remove(image);
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  }
  {
    test_support::FatImageEditor editor(images[0]);
    const uint16_t start = static_cast<uint16_t>(editor.cluster_count() - 3);
    editor.set_fat(start, start + 1);
    editor.set_fat(start + 1, 0xFFF);
    editor.save();
  }
  EXPECT_EQ(run(machine(all_images()), "da\r\r\r\r"), 0);
  const std::string report = read_file(work.file("err"));
  EXPECT_NE(report.find("A: " + images[0] + ": "), std::string::npos) << report;
  EXPECT_NE(report.find(" bytes free; 2 lost clusters (1024 bytes), as an interrupted write leaves: fsck.fat -a "
                        "frees them\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(test_support::mtools_tree(images[0]), test_support::expected_disk_tree(sample.directory, 1));
}

// A loop device over an image is that image: listed with it, it shares its
// medium (so the report tells what each image holds); given to the other
// drive or named as the recording it is refused; and a run given one of the
// two names is refused while another run has the other.
TEST_F(EndToEndTest, ALoopDeviceIsTheImageItReadsAndWrites) {
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string loop = device.path();
  const std::vector<std::string> blank = image_bytes();
  for (const std::string& floppies : {images[0] + "," + loop + "," + images[2], loop + "," + images[1] + "," + images[0]}) {
    SCOPED_TRACE(floppies);
    put_image_bytes(blank);  // in place: the device stays over the same file
    ASSERT_EQ(test_support::run_command("blockdev --flushbufs " + shell_quote(loop)).exit_status, 0);
    run(machine(floppies), "da\r\r\r\r");
    // One line for each image, under the name it was first listed by, and
    // what the line counts is what the image holds.
    const std::string report = read_file(work.file("err"));
    size_t lines = 0;
    for (const std::string& image : images) {
      const std::string name = image == images[0] && floppies.rfind(loop, 0) == 0 ? loop : image;
      const size_t line = report.find("A: " + name + ": ");
      if (line == std::string::npos) continue;
      ++lines;
      size_t files = 0;
      for (const std::string& path : test_support::mtools_tree(image)) files += path.back() == '/' ? 0 : 1;
      EXPECT_EQ(report.compare(line + name.size() + 5, std::to_string(files).size() + 6, std::to_string(files) + " files"),
                0)
          << image << " holds " << files << " files; " << report;
    }
    EXPECT_EQ(lines, 2u) << report;
  }

  struct Case {
    std::string arguments, message;
  } cases[] = {
      {machine(images[0]) + " --floppy B=" + loop,
       "--floppy B=" + loop + ": " + loop + ": the same medium as " + images[0] + " of --floppy A=" + images[0]},
      {machine(loop) + " --speaker-wav " + shell_quote(images[0]),
       "--speaker-wav " + images[0] + ": the same file as the medium " + loop},
      {machine(images[1]) + " --speaker-wav " + loop + " --floppy B=" + images[0],
       "--speaker-wav " + loop + ": the same file as the medium " + images[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string before = read_file(images[0]);
    EXPECT_EQ(run(c.arguments, "da\r\r\r\r"), 2);
    EXPECT_NE(read_file(work.file("err")).find(c.message), std::string::npos) << read_file(work.file("err"));
    EXPECT_TRUE(read_file(images[0]) == before);
  }

  for (const auto& [first, second] : {std::pair{images[0], loop}, std::pair{loop, images[0]}}) {
    SCOPED_TRACE(first + " then " + second);
    test_support::TmuxSession running(shell_quote(builder) + " --pace off " + machine(first));
    ASSERT_TRUE(running.wait_for("Drive Letter"));
    EXPECT_EQ(run(machine(second), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_file(work.file("err")), "vorka-builder: --floppy A=" + second + ": " + second +
                                               " is in use by another program\n");
    running.send_keys("C-c", false);
    EXPECT_TRUE(running.wait_for_end());
  }
}

// The program takes no arguments: words for it are refused, and the keys that
// would have built the diskettes write nothing.
TEST_F(EndToEndTest, ArgumentsBeyondTheOptionsAreRefusedBeforeAnythingIsWritten) {
  const std::vector<std::string> blank = image_bytes();
  const std::string keys = "da " + next_diskette + " " + next_diskette + "  ";
  for (const char* extra : {" extra words", " -- --and more"}) {
    SCOPED_TRACE(extra);
    EXPECT_EQ(run(machine(all_images()) + extra, keys), 2);
    EXPECT_EQ(read_file(work.file("out")), "");
    EXPECT_EQ(read_file(work.file("err")).substr(0, 35), "vorka-builder: unexpected argument ");
    for (size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(read_file(images[i]) == blank[i]) << images[i];
  }
}

TEST_F(EndToEndTest, FailureStopWritesItsTwoLinesToStandardOutput) {
  const std::string media = "--cdrom D=" + shell_quote(cd_without_a_directory()) + " --floppy A=" + images[0];
  EXPECT_EQ(run(media, "da x"), 1);
  // Byte for byte: DOS's text mode ends each line with CR LF.
  EXPECT_EQ(read_file(work.file("out")), "ERROR\r\nsystem = 1, error = 13\r\n");
  // Why, and on which diskette, only on standard error; then the report.
  const std::string reason = "vorka-builder: A: " + images[0] +
                             ": copy D:velkora\\lib A:velkora\\lib /v: File not found - D:velkora\\lib\n";
  const std::string error = read_file(work.file("err"));
  EXPECT_EQ(error.substr(0, reason.size()), reason);
  const std::string report = error.substr(std::min(reason.size(), error.size()));
  EXPECT_EQ(report.rfind("vorka-builder: A: " + images[0] + ": ", 0), 0u) << report;
  EXPECT_NE(report.find(" bytes free\n"), std::string::npos) << report;
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  // --quiet leaves out the report, never the reason.
  EXPECT_EQ(run(media + " --quiet", "da x"), 1);
  EXPECT_EQ(read_file(work.file("err")), reason);
}

TEST_F(EndToEndTest, ClosedStandardHandlesNeverReachAnImage) {
  // The diskettes are named first, so that without care an image would be
  // the first file opened and take the closed descriptor's number.
  const std::string floppies = "--floppy A=" + shell_quote(all_images()) + " ";
  struct Case {
    const char* what;
    std::string arguments, keys;
  } cases[] = {
      {"failure stop, two lines on standard output", floppies + "--cdrom D=" + shell_quote(cd_without_a_directory()),
       "da x"},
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
    for (const std::string& image : images) written.push_back(test_support::image_without_entry_times(image));
    ASSERT_FALSE(read_file(images[0]) == blank[0]);  // the run wrote disk 1
    for (int closed = 0; closed <= 2; ++closed) {
      SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
      put_image_bytes(blank);
      // Without standard input the keys end at once, before anything is written.
      EXPECT_EQ(run(c.arguments, c.keys, closed), closed == 0 ? 3 : status);
      for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(test_support::fsck_findings(images[i]), "") << images[i];
        if (closed == 0)
          EXPECT_TRUE(read_file(images[i]) == blank[i]) << images[i] << " was changed";
        else
          EXPECT_TRUE(test_support::image_without_entry_times(images[i]) == written[i])
              << images[i] << " differs from the run with every handle open";
      }
    }
  }
}

TEST_F(EndToEndTest, KeyInputEndingEndsTheProgram) {
  EXPECT_EQ(run(machine(all_images()), "d"), 3);
  EXPECT_NE(read_file(work.file("err")).find("key input ended"), std::string::npos);
  EXPECT_EQ(run(machine(all_images()), "d\x03"), 130);
}

TEST_F(EndToEndTest, SpeakerRecordingHoldsTheRisingTone) {
  const std::string wav = work.file("tone.wav");
  EXPECT_EQ(run(machine(all_images()) + " --speaker-wav " + shell_quote(wav), "d"), 3);
  const std::string bytes = read_file(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  size_t sounding = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) sounding += (bytes[i] | bytes[i + 1]) != 0;
  // The Drive Locations window's tone: a few tenths of a second at 22,050 Hz.
  EXPECT_GT(sounding, 22050u / 10);
}

TEST_F(EndToEndTest, SpeakerRecordingNeverReplacesAMediumAndFailsBeforeTheRun) {
  const std::string iso = work.file("cd.iso");  // a copy of its own: a fault would replace it
  fs::copy_file(sample.iso, iso);
  fs::create_hard_link(images[1], work.file("linked.wav"));
  fs::create_directory(work.file("sub"));
  // Folders: a CD folder and folder diskettes, each with a file of its own.
  const std::string cd = work.file("cd"), folders = work.file("f1") + "," + work.file("f2");
  for (const std::string& folder : {cd, work.file("f1"), work.file("f2")}) {
    fs::create_directories(folder + "/DOS");
    std::ofstream(folder + "/DOS/KEEP.TXT") << "kept";
  }
  fs::create_hard_link(cd + "/DOS/KEEP.TXT", work.file("cd-linked.wav"));
  fs::create_directory_symlink(work.file("f2/DOS"), work.file("into-f2"));
  // Links to nothing yet: opening one for writing makes what it names.
  fs::create_symlink(work.file("f2/DOS/NEW.WAV"), work.file("dangling.wav"));
  fs::create_symlink("new.img", work.file("to-new.wav"));
  fs::create_symlink("to-new.wav", work.file("to-to-new.wav"));
  const std::string in_folders = "--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(folders);
  const std::string media = "--cdrom D=" + shell_quote(iso) + " --floppy A=" + shell_quote(all_images());
  struct Case {
    std::string arguments, message;
  } cases[] = {
      // Inside a folder medium, new or not, by any path: written into it.
      {in_folders + " --speaker-wav " + shell_quote(work.file("f1/DOS/KEEP.TXT")), "a file of the folder " + work.file("f1")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("f2/NEW.WAV")), "a file of the folder " + work.file("f2")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("into-f2/NEW.WAV")), "a file of the folder " + work.file("f2")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("sub/../cd/DOS/NEW.WAV")), "a file of the folder " + cd},
      {in_folders + " --speaker-wav " + shell_quote(work.file("cd-linked.wav")), "a file of the folder " + cd},
      {in_folders + " --speaker-wav " + shell_quote(work.file("dangling.wav")), "a file of the folder " + work.file("f2")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("f1")), "the same file as the medium " + work.file("f1")},
      {media + " --speaker-wav " + shell_quote(images[0]), "the same file as the medium " + images[0]},
      {media + " --speaker-wav " + shell_quote(work.file("linked.wav")), "the same file as the medium " + images[1]},
      {media + " --speaker-wav " + shell_quote(work.file("sub/../cd.iso")), "the same file as the medium " + iso},
      // Neither exists yet: the same path is the same file all the same.
      {"--cdrom " + shell_quote(iso) + " --floppy A=" + shell_quote(work.file("new.img")) + " --speaker-wav " +
           shell_quote(work.file("sub/../new.img")),
       "the same file as the medium " + work.file("new.img")},
      {"--cdrom " + shell_quote(iso) + " --floppy A=" + shell_quote(work.file("new.img")) + ":new --speaker-wav " +
           shell_quote(work.file("to-to-new.wav")),
       "the same file as the medium " + work.file("new.img")},
      {media + " --speaker-wav " + shell_quote(work.file("no/such/folder/tone.wav")), "No such file or directory"},
      {media + " --speaker-wav " + shell_quote(work.file("sub")), "Is a directory"},
  };
  const std::vector<std::string> kept = {images[0], images[1], images[2], iso, cd + "/DOS/KEEP.TXT",
                                         work.file("f1/DOS/KEEP.TXT"), work.file("f2/DOS/KEEP.TXT")};
  std::vector<std::string> before;
  for (const std::string& path : kept) before.push_back(read_file(path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, "da "), 2);
    const std::string error = read_file(work.file("err"));
    EXPECT_EQ(error.rfind("vorka-builder: --speaker-wav ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(read_file(work.file("out")), "");
    size_t i = 0;
    for (const std::string& path : kept) EXPECT_TRUE(read_file(path) == before[i++]) << path << " was changed";
    EXPECT_FALSE(fs::exists(work.file("new.img")));
    for (const std::string& folder : {cd, work.file("f1"), work.file("f2")}) {
      EXPECT_FALSE(fs::exists(folder + "/NEW.WAV"));
      EXPECT_FALSE(fs::exists(folder + "/DOS/NEW.WAV"));
    }
  }
}

TEST_F(EndToEndTest, BadMachineOptionsStartNothing) {
  const std::string bad[] = {
      "--bogus",
      "--floppy C=x.img",
      "--cdrom D=/no/such/path --floppy A=",
      "--cdrom 1=/tmp --floppy A=",
      "--pace sometimes",
      "--drive C=/tmp --drive c=/tmp",
      "--cdrom " + shell_quote(sample.iso) + " --floppy A=/etc/passwd",
      "--cdrom",
  };
  for (const std::string& options : bad) {
    SCOPED_TRACE(options);
    EXPECT_EQ(run(options, ""), 2);
    const std::string error = read_file(work.file("err"));
    EXPECT_EQ(error.substr(0, 14), "vorka-builder:");
    EXPECT_EQ(read_file(work.file("out")), "");
  }
  EXPECT_EQ(run("--help", ""), 0);
  EXPECT_NE(read_file(work.file("out")).find("--floppy"), std::string::npos);
  EXPECT_EQ(run("--version", ""), 0);
  EXPECT_EQ(read_file(work.file("out")).substr(0, 18), "vorka-builder 1.0\n");
}

// A CD is read-only: a folder diskette that is its folder, lies inside it or
// holds it, by whatever path, is refused before a key is read, and the CD
// stays as it was.
TEST_F(EndToEndTest, AFolderDisketteAndTheCdOneInsideTheOtherAreRefused) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  auto listing = [&cd] {
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cd)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string> before = listing();
  for (const std::string& folder : {cd, cd + "/WORKSHOP/VORKA/", work.file("cd/../cd/WORKSHOP")}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(folder), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_file(work.file("err")), "vorka-builder: --floppy A=" + folder + ": " + folder +
                                               ": a folder of the CD of --cdrom D=" + cd + ", which is read-only\n");
    EXPECT_EQ(listing(), before);
  }
  fs::create_directory(work.file("f1"));
  fs::create_directory_symlink(cd, work.file("link-to-cd"));
  for (const auto& [cd_folder, folder] : {std::pair{cd + "/WORKSHOP/VORKA", cd}, std::pair{cd + "/WORKSHOP", work.path()},
                                          std::pair{cd + "/WORKSHOP", work.file("link-to-cd")},
                                          std::pair{work.file("link-to-cd/WORKSHOP"), cd + "/"}}) {
    SCOPED_TRACE(cd_folder + " in " + folder);
    EXPECT_EQ(run("--cdrom D=" + shell_quote(cd_folder) + " --floppy A=" + shell_quote(work.file("f1")) + "," +
                      shell_quote(folder),
                  "da\r\r\r\r"),
              2);
    EXPECT_EQ(read_file(work.file("err")), "vorka-builder: --floppy A=" + work.file("f1") + "," + folder + ": " +
                                               folder + ": holds the CD of --cdrom D=" + cd_folder +
                                               ", which is read-only\n");
    EXPECT_EQ(listing(), before);
  }
}

// A folder diskette that holds another diskette of the lists, a folder or an
// image, would carry that diskette's files too: refused before anything is
// written. The same folder listed twice is one diskette, as ever.
TEST_F(EndToEndTest, AFolderDisketteHoldingAnotherDisketteIsRefused) {
  const std::string set = work.file("set");
  fs::create_directories(set + "/d2");
  fs::create_directories(work.file("d3"));
  fs::create_directory_symlink(set, work.file("link-to-set"));
  for (const auto& [option, holder, held] :
       {std::tuple{"--floppy A=" + set + "/," + set + "/d2/," + work.file("d3") + "/", set + "/", set + "/d2/"},
        std::tuple{"--floppy A=" + set + "/d2/," + set + "/", set + "/", set + "/d2/"},
        std::tuple{"--floppy A=" + set + " --floppy B=" + work.file("link-to-set/NEW.IMG") + ":new", set,
                   work.file("link-to-set/NEW.IMG")}}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(run("--cdrom D=" + shell_quote(sample.iso) + " " + option, "da\r\r\r\r"), 2);
    const std::string error = read_file(work.file("err"));
    EXPECT_NE(error.find(": " + holder + ": holds " + held + ", another diskette"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(set + "/d2"));
    EXPECT_FALSE(fs::exists(set + "/NEW.IMG"));
    EXPECT_FALSE(fs::exists(set + "/DOS"));
  }
  EXPECT_EQ(run("--batch --cdrom D=" + shell_quote(sample.iso) + " --floppy A=" + work.file("d3") + "," +
                    work.file("d3") + "/",
                ""),
            5);  // one diskette given twice: both disks on it, and no refusal
}

// The same folder mounted a second time (mount --bind) is the same folder:
// a folder diskette inside the CD's second mount, or holding it, is refused.
TEST_F(EndToEndTest, AFolderDisketteAndTheCdOneInsideTheOtherAreRefusedThroughASecondMount) {
  if (test_support::run_command("unshare -rm true 2>/dev/null").exit_status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  const std::string cd = work.file("cd"), again = work.file("again");
  test_support::make_sample_cd(cd);
  fs::create_directory(again);
  auto files = [&cd] {
    size_t count = 0;
    for (auto entry = fs::recursive_directory_iterator(cd); entry != fs::recursive_directory_iterator(); ++entry)
      ++count;
    return count;
  };
  const size_t before = files();
  for (const auto& [cd_folder, folder, message] :
       {std::tuple{cd, again + "/WORKSHOP/", ": a folder of the CD of --cdrom D=" + cd},
        std::tuple{again + "/WORKSHOP", cd + "/", ": holds the CD of --cdrom D=" + again + "/WORKSHOP"}}) {
    SCOPED_TRACE(cd_folder + " and " + folder);
    std::ofstream(work.file("keys"), std::ios::binary) << "da\r\r\r\r";
    const std::string script = "mount --bind " + shell_quote(cd) + " " + shell_quote(again) + " && exec " +
                               shell_quote(builder) + " --cdrom D=" + shell_quote(cd_folder) + " --floppy A=" +
                               shell_quote(folder) + " < " + shell_quote(work.file("keys")) + " > " +
                               shell_quote(work.file("out")) + " 2> " + shell_quote(work.file("err"));
    EXPECT_EQ(test_support::run_command("unshare -rm sh -c " + shell_quote(script)).exit_status, 2);
    const std::string error = read_file(work.file("err"));
    EXPECT_NE(error.find(folder + message + ", which is read-only\n"), std::string::npos) << error;
    EXPECT_EQ(files(), before);
  }
}

// Names that are no 8.3 names reach the diskette under their short names, a
// link inside the CD is followed, and what cannot be copied is named on
// standard error, with --quiet too.
TEST_F(EndToEndTest, ACdFolderWithNamesDosCannotHoldIsCopiedWholeAndWhatIsLeftOutIsNamed) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  const std::string lib = cd + "/WORKSHOP/VORKA/VELKORA/LIB";
  const std::map<std::string, std::string> copied = {
      {"LongFileName.txt", "LONGFI~1.TXT"}, {"name with space.c", "NAMEWI~1.C"}, {"a.b.c", "AB~1.C"},
      {"link.h", "LINK.H"}};
  for (const char* name : {"LongFileName.txt", "name with space.c", "a.b.c"})
    std::ofstream(lib + "/" + name) << "the file " << name;
  fs::create_symlink("../INCLUDE/INCLUDE.TXT", lib + "/link.h");
  std::ofstream(work.file("outside.h")) << "not on the CD";
  fs::create_symlink(work.file("outside.h"), lib + "/out.h");
  fs::create_symlink("missing.h", lib + "/gone.h");
  for (const std::string& quiet : {std::string(), std::string(" --quiet")}) {
    SCOPED_TRACE(quiet);
    for (const std::string& image : images) {
      fs::remove(image);
      ASSERT_TRUE(test_support::make_fat_image(image, 1440));
    }
    EXPECT_EQ(run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(all_images()) + quiet, "da\r\r\r\r"),
              0);
    const std::string error = read_file(work.file("err"));
    for (const std::string& line : {std::string("gone.h: a symbolic link that leads nowhere, not followed"),
                                    std::string("out.h: a symbolic link that leads out of the folder, not followed")})
      EXPECT_NE(error.find("vorka-builder: D: " + lib + "/" + line + "\n"), std::string::npos) << error;
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    const std::vector<std::string> tree = test_support::mtools_tree(images[0]);
    for (const auto& [host_name, dos_name] : copied) {
      EXPECT_NE(std::find(tree.begin(), tree.end(), "::/VELKORA/LIB/" + dos_name), tree.end()) << dos_name;
      EXPECT_EQ(test_support::mtools_read(images[0], "::/VELKORA/LIB/" + dos_name), read_file(lib + "/" + host_name));
    }
  }
}

// A directory of the plan that is a link to a folder elsewhere on the CD is
// copied as the folder.
TEST_F(EndToEndTest, APlanDirectoryThatIsALinkInsideTheCdIsCopied) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  const std::string lib = cd + "/WORKSHOP/VORKA/VELKORA/LIB";
  fs::rename(lib, cd + "/WORKSHOP/LIBRARY");
  fs::create_symlink("../../LIBRARY", lib);
  EXPECT_EQ(run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(all_images()), "da\r\r\r\r"), 0)
      << read_file(work.file("err"));
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    EXPECT_EQ(test_support::fsck_findings(images[disk - 1]), "");
    EXPECT_EQ(test_support::mtools_tree(images[disk - 1]), test_support::expected_disk_tree(cd, disk));
    EXPECT_EQ(test_support::files_unlike_cd(images[disk - 1], cd), std::vector<std::string>{});
  }
}

// On a read-only host file system a folder diskette is a write-protected
// diskette, as an image there is: the critical-error prompt, and Abort.
TEST_F(EndToEndTest, AFolderDisketteOnAReadOnlyFileSystemIsWriteProtected) {
  if (test_support::run_command("unshare -rm true 2>/dev/null").exit_status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  const std::string mounted = work.file("ro");
  fs::create_directory(mounted);
  for (const std::string& medium : {mounted + "/folder/", mounted + "/a.img"}) {
    SCOPED_TRACE(medium);
    std::ofstream(work.file("keys"), std::ios::binary) << "da a";
    const std::string script =
        "mount -t tmpfs tmpfs " + shell_quote(mounted) + " && mkdir " + shell_quote(mounted + "/folder") +
        " && cp " + shell_quote(images[0]) + " " + shell_quote(mounted + "/a.img") + " && mount -o remount,ro " +
        shell_quote(mounted) + " && exec " + shell_quote(builder) + " --cdrom D=" + shell_quote(sample.iso) +
        " --floppy A=" + shell_quote(medium) + " < " + shell_quote(work.file("keys")) + " > " +
        shell_quote(work.file("out")) + " 2> " + shell_quote(work.file("err"));
    EXPECT_EQ(test_support::run_command("unshare -rm sh -c " + shell_quote(script)).exit_status, 4);
    const std::string error = read_file(work.file("err"));
    EXPECT_NE(error.find("Write protect error writing drive A\nAbort, Retry, Fail?\n"), std::string::npos) << error;
  }
}

// ":new" and ":ro" together, in either order, make a blank image that stays
// blank: the diskette is write-protected.
TEST_F(EndToEndTest, NewAndReadOnlyInEitherOrderMakeAWriteProtectedBlankImage) {
  for (const char* suffixes : {":new:ro", ":ro:new", ":new=720:ro", ":ro:new=720"}) {
    SCOPED_TRACE(suffixes);
    const std::string made = work.file("made.img");
    fs::remove(made);
    EXPECT_EQ(run(machine(made + suffixes), "da a"), 4);  // "Write protect error": Abort
    EXPECT_EQ(test_support::fsck_findings(made), "");
    EXPECT_EQ(test_support::mtools_tree(made), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(made + ":ro"));
  }
}

// A file name may hold terminal controls; standard error shows them escaped,
// at a refusal of the command line, of a medium, and in the report.
TEST_F(EndToEndTest, ControlCharactersInNamesReachStandardErrorEscaped) {
  const std::string odd = "E\x1b]0;title\a\x1b[2Jnew\nline.img";
  const std::string shown = "E\\x1b]0;title\\x07\\x1b[2Jnew\\x0aline.img";
  struct Case {
    std::string arguments, keys;
    int status;
    std::string line;  // the first line on standard error
  } cases[] = {
      {"--mono " + shell_quote(odd), "", 2,
       "vorka-builder: unexpected argument '" + shown + "' (only options are taken)"},
      {machine(work.file(odd)), "da\r\r\r\r", 2,
       "vorka-builder: --floppy A=" + work.file(shown) + ": " + work.file(shown) +
           ": No such file or directory (give FILE:new to create it)"},
      {machine(work.file(odd) + ":new"), "da\r\r\r\r\r\r", 5,
       "vorka-builder: A: " + work.file(shown) + ": 134 files, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, c.keys), c.status);
    const std::string error = read_file(work.file("err"));
    EXPECT_EQ(error.substr(0, c.line.size()), c.line);
    EXPECT_EQ(std::count_if(error.begin(), error.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }),
              0);
  }
}

TEST_F(EndToEndTest, ASecondRunOnTheSameImageStopsBeforeWriting) {
  test_support::TmuxSession first(shell_quote(builder) + " --pace off " + machine(images[0]));
  ASSERT_TRUE(first.wait_for("Drive Letter"));
  EXPECT_EQ(run(machine(images[0]), "da "), 2);
  EXPECT_NE(read_file(work.file("err")).find("in use"), std::string::npos);
  first.send_keys("C-c", false);
}

// What the builder finds in its environment: a terminal type, COLORTERM and a
// locale, the test's own rather than whatever ran the tests.
const std::string truecolor_xterm = "TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8";

// In a terminal: what shows, and the terminal as it was afterwards.
class TerminalTest : public EndToEndTest {
 protected:
  // Runs the builder in the test's folder; everything written to the pane is
  // kept in work.file("pane-output").
  std::unique_ptr<test_support::TmuxSession> start(const std::string& arguments,
                                                   const std::string& terminal = truecolor_xterm,
                                                   int columns = 80, int rows = 26) {
    const std::string command = "cd " + shell_quote(work.path()) + " && stty -a > " +
                                shell_quote(work.file("stty-before")) + "; " +
                                "env -u LC_ALL -u LC_CTYPE -u COLORTERM " + terminal + " " +
                                shell_quote(builder) + " " + arguments + "; echo $? > " +
                                shell_quote(work.file("status")) + "; stty -a > " +
                                shell_quote(work.file("stty-after"));
    return std::make_unique<test_support::TmuxSession>(command, columns, rows,
                                                       work.file("pane-output"));
  }

  // What the pane was sent, waiting up to 30 s for `text` to be in it.
  std::string pane_output(const std::string& text) {
    std::string output;
    for (int attempt = 0; attempt < 600; ++attempt) {
      output = read_file(work.file("pane-output"));
      if (output.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return output;
  }

  // The terminal's modes as `stty -a` shows them; its size is the window's own.
  std::string terminal_modes(const std::string& file) {
    std::string modes = read_file(file);
    const size_t rows = modes.find("rows "), columns = modes.find("; ", modes.find("columns "));
    if (rows != std::string::npos && columns != std::string::npos) modes.erase(rows, columns + 2 - rows);
    return modes;
  }

  void expect_terminal_given_back(int status) {
    ASSERT_TRUE(fs::exists(work.file("stty-after")));
    EXPECT_EQ(terminal_modes(work.file("stty-after")), terminal_modes(work.file("stty-before")));
    EXPECT_EQ(read_file(work.file("status")), std::to_string(status) + "\n");
  }

  // A run stopped while a window opens and continued with `bg`: reading the
  // line typed ahead at the shell stops it again (SIGTTIN, 128 + 21), after
  // which the shell runs `then`, where `await NAME` waits for work.file(NAME)
  // to exist. Everything the pane is sent goes to work.file("pane-output").
  std::unique_ptr<test_support::TmuxSession> background_until_it_reads_keys(const std::string& then) {
    const std::string command =
        "await() { for i in $(seq 600); do [ -e " + shell_quote(work.path()) +
        "/\"$1\" ] && break; sleep 0.1; done; }; stty -a > " + shell_quote(work.file("stty-before")) + "; " +
        shell_quote(builder) + " --pace on " + machine(all_images()) + " 2> " + shell_quote(work.file("err")) +
        "; echo the shell has the terminal; await go; echo continued in the background; bg; wait %1; "
        "echo stopped $? on reading; " + then;
    auto pane = std::make_unique<test_support::TmuxSession>(
        "exec bash --norc --noprofile -i -c " + shell_quote(command), 80, 26, work.file("pane-output"));
    EXPECT_TRUE(pane->wait_for("\u2550"));
    pane->signal_program(SIGTSTP);
    EXPECT_TRUE(pane->wait_for("the shell has the terminal")) << pane->capture();
    // Echoed, the line waits in the terminal for a reader: the shell reads none.
    pane->send_keys("typed ahead");
    pane->send_keys("Enter", false);
    EXPECT_TRUE(pane->wait_for("typed ahead")) << pane->capture();
    std::ofstream{work.file("go")};
    // Sent to the pane, though `then` may cover it at once.
    EXPECT_NE(pane_output("stopped 149 on reading").find("stopped 149 on reading"), std::string::npos);
    return pane;
  }
};

TEST_F(TerminalTest, ShowsTheWindowsAndBuildsTheDiskettes) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("╔═ VORKA Diskette Builder v1.0 ═"), std::string::npos) << screen;
  EXPECT_NE(screen.find("║This program builds a set of VORKA diskettes from the"), std::string::npos);
  EXPECT_NE(screen.find("╔═ Drive Locations ═"), std::string::npos);
  EXPECT_NE(screen.find("A: disk 1 of 3, VORKA1.img"), std::string::npos) << screen;  // the status line
  const std::string colours = pane->capture(true);
  EXPECT_NE(colours.find("38;2;255;85;85"), std::string::npos);  // light red titles
  EXPECT_NE(colours.find("48;2;0;0;170"), std::string::npos);    // blue interiors

  pane->send_keys("d");
  pane->send_keys("a");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2"));
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  EXPECT_EQ(pane->capture().find("VORKA Diskette Builder"), std::string::npos);  // nothing left behind
  expect_three_good_diskettes();
}

// The size most terminals open at: 24 of the PC's 25 rows, its blank last
// row left out, and no status line; a row more brings the status line, a row
// fewer the notice, whose Ctrl-C still quits.
TEST_F(TerminalTest, AnEightyByTwentyFourTerminalRunsTheBuild) {
  auto pane = start("--pace off " + machine(all_images()), truecolor_xterm, 80, 24);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_EQ(screen.rfind("╔═ VORKA Diskette Builder v1.0 ═", 0), 0u) << screen;
  EXPECT_EQ(screen.find("VORKA1.img"), std::string::npos) << screen;  // no status line
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  pane->resize(80, 26);
  EXPECT_TRUE(pane->wait_for("A: disk 1 of 3, VORKA1.img  D: CD cd.iso  | next key inserts VORKA2.img"))
      << pane->capture();
  pane->resize(80, 23);
  EXPECT_TRUE(pane->wait_for("keys wait until it fits")) << pane->capture();
  EXPECT_NE(pane->capture().find("Ctrl-C"), std::string::npos) << pane->capture();
  pane->resize(80, 24);
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  EXPECT_EQ(pane->capture().find("VORKA2.img"), std::string::npos) << pane->capture();
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  expect_three_good_diskettes();

  // A warning takes the bottom row while it stands: a key held because the
  // diskette just written is still in the drive.
  const std::string held = "A: still holds the diskette just written: change it (a 2nd key writes on it)";
  for (const std::string& image : images) {
    fs::remove(image);
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  }
  fs::remove(work.file("stty-after"));
  pane = start("--pace off --changer manual " + machine(all_images()), truecolor_xterm, 80, 24);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for(held)) << pane->capture();
  const std::string warned = pane->capture();
  const size_t warning_at = warned.rfind(held);
  ASSERT_NE(warning_at, std::string::npos);
  EXPECT_EQ(std::count(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warning_at), '\n'), 23)
      << warned;  // on the terminal's last row
  EXPECT_NE(warned.find("Done with Disk #1"), std::string::npos) << warned;
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2")) << pane->capture();
  EXPECT_EQ(pane->capture().find("still holds"), std::string::npos) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);

  // Too small from the start: the notice, and the break key ends the run.
  fs::remove(work.file("stty-after"));
  pane = start("--pace off " + machine(all_images()), truecolor_xterm, 80, 23);
  ASSERT_TRUE(pane->wait_for("keys wait until it fits")) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, StatusLineNamesWhatTheNextKeyInsertsAndASignalStillReports) {
  auto pane = start("--pace off " + machine(all_images()) + " 2> err");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  EXPECT_NE(pane->capture().find("| Ctrl-F4: next diskette"), std::string::npos);  // nothing written yet
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1"));
  EXPECT_TRUE(pane->wait_for("A: disk 1 of 3, VORKA1.img  D: CD cd.iso  | next key inserts VORKA2.img"))
      << pane->capture();
  pane->send_keys("C-F4", false);  // by hand: the key after it changes nothing more
  EXPECT_TRUE(pane->wait_for("A: disk 2 of 3, VORKA2.img  D: CD cd.iso  | Ctrl-F4: next diskette"))
      << pane->capture();
  pane->signal_program(SIGTERM);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(128 + SIGTERM);
  EXPECT_EQ(read_file(work.file("err")),
            report_line(images[0], 1) + "vorka-builder: A: " + images[1] +
                ": 0 files, 0 bytes, 1457664 bytes free, never written\n"
                "vorka-builder: A: " + images[2] +
                ": 0 files, 0 bytes, 1457664 bytes free, never inserted\n");
}

TEST_F(TerminalTest, ARealDisketteNotChangedHoldsTheKey) {
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string drive = shell_quote(device.path());
  const std::string held = "A: still holds the diskette just written: change it (a 2nd key writes on it)";
  auto pane = start("--pace off " + machine(device.path()) + " 2> " + shell_quote(work.file("err")));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1"));
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for(held)) << pane->capture();
  EXPECT_NE(pane->capture().find("Done with Disk #1"), std::string::npos);  // the key went to no one
  // Changed now: the second key reads the new diskette and writes disk 2 on it.
  const std::string disk1 = work.file("disk1.img");
  ASSERT_EQ(test_support::run_command("dd status=none if=" + drive + " of=" + shell_quote(disk1) +
                                      " && dd status=none conv=fsync if=" + shell_quote(images[1]) +
                                      " of=" + drive)
                .exit_status,
            0);
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for("Done with Disk #2")) << pane->capture();
  // Not changed again: held, then written on.
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for(held)) << pane->capture();
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for("A: " + fs::path(device.path()).filename().string() +
                             ", diskette 2 gets a second disk"))
      << pane->capture();
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(5);
  EXPECT_EQ(test_support::mtools_tree(disk1), test_support::expected_disk_tree(sample.directory, 1));
  std::vector<std::string> disks_2_and_3 = test_support::expected_disk_tree(sample.directory, 2);
  for (const std::string& path : test_support::expected_disk_tree(sample.directory, 3))
    disks_2_and_3.push_back(path);
  std::sort(disks_2_and_3.begin(), disks_2_and_3.end());
  disks_2_and_3.erase(std::unique(disks_2_and_3.begin(), disks_2_and_3.end()), disks_2_and_3.end());
  EXPECT_EQ(test_support::mtools_tree(images[0]), disks_2_and_3);
  EXPECT_NE(read_file(work.file("err"))
                .find("warning: A: " + device.path() + ", diskette 2 got the writes of disks 2 and 3"),
            std::string::npos)
      << read_file(work.file("err"));
}

TEST_F(TerminalTest, BatchDrawsNothingAndTellsEachCommandOnATerminal) {
  auto pane = start("--batch --pace on " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  const std::string output = read_file(work.file("pane-output"));
  EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos);  // never the alternate screen
  EXPECT_EQ(output.find("Drive Letter"), std::string::npos);
  for (const std::string& line : std::vector<std::string>{
           "vorka-builder: disk 1 of 3: copy D:files01.dat /v >NUL\r\n",
        "vorka-builder: disk 1 of 3: copy D:velkora\\lib A:velkora\\lib /v >NUL\r\n",
        "vorka-builder: disk 3 of 3: copy D:windows\\kmtnfsd A:windows\\kmtnfsd /v >NUL\r\n",
        "vorka-builder: disk 2 of 3: A: " + images[1] + ": "})
    EXPECT_NE(output.find(line), std::string::npos) << line;
  expect_three_good_diskettes();
}

TEST_F(TerminalTest, DisketteChangedInARealDriveIsReadAfresh) {
  // The operator changes the diskette in the USB drive at each prompt: the
  // test takes the written one out (copies it) and puts a blank one in.
  const std::string blank = work.file("blank.img");
  ASSERT_TRUE(test_support::make_fat_image(blank, 1440));
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string drive = shell_quote(device.path());
  auto pane = start("--pace off " + machine(device.path() + "," + device.path() + "," + device.path()) +
                    " 2> err");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da ");
  const std::vector<std::string> taken_out = {work.file("disk1.img"), work.file("disk2.img"),
                                              work.file("disk3.img")};
  for (int disk = 1; disk <= 2; ++disk) {
    ASSERT_TRUE(pane->wait_for("Done with Disk #" + std::to_string(disk)));
    ASSERT_TRUE(pane->wait_for("next key inserts " + fs::path(device.path()).filename().string()))
        << pane->capture();
    ASSERT_EQ(test_support::run_command("dd status=none if=" + drive + " of=" +
                                        shell_quote(taken_out[disk - 1]) + " && dd status=none conv=fsync if=" +
                                        shell_quote(blank) + " of=" + drive)
                  .exit_status,
              0);
    pane->send_keys("Enter", false);
  }
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  ASSERT_EQ(test_support::run_command("dd status=none if=" + drive + " of=" + shell_quote(taken_out[2]))
                .exit_status,
            0);
  expect_three_good_diskettes(taken_out);
  const std::string report = read_file(work.file("err"));
  for (int disk = 1; disk <= 3; ++disk)
    EXPECT_NE(report.find("A: " + device.path() + ", diskette " + std::to_string(disk) + ": "),
              std::string::npos)
        << report;
  EXPECT_EQ(report.find("warning"), std::string::npos) << report;
}

TEST_F(TerminalTest, ACdWithoutTheSourceFolderIsNamedOnTheStatusLineAndInTheReport) {
  fs::create_directories(work.file("cd"));
  auto pane = start("--pace off --cdrom D=cd --floppy A=VORKA1.img 2> err");
  const std::string notice = "D: holds no \\WORKSHOP\\VORKA";
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  EXPECT_TRUE(pane->wait_for("A: VORKA1.img  " + notice)) << pane->capture();
  pane->send_keys("d");
  EXPECT_TRUE(pane->wait_for("Sorry, VORKA Directory can't be found"));  // the program's own message
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_EQ(read_file(work.file("err")).substr(0, notice.size() + 16), "vorka-builder: " + notice + "\n");
}

TEST_F(TerminalTest, BreakKeyEndsAndLeavesTheLastScreenReadable) {
  auto pane = start(machine(all_images()));  // paced, as a person runs it
  // Paced, the frames grow in view: some screens show a frame without its title yet.
  bool saw_growing_frame = false;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    const std::string screen = pane->capture();
    if (screen.find("Drive Letter for Ostrel's SDK CD:") != std::string::npos) break;
    const bool frame = screen.find("\u2550") != std::string::npos;
    const bool titles = screen.find("VORKA Diskette Builder") != std::string::npos &&
                        screen.find("Drive Locations") != std::string::npos;
    saw_growing_frame = saw_growing_frame || (frame && !titles);
  }
  EXPECT_TRUE(saw_growing_frame);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_NE(pane->capture().find("Drive Letter for Ostrel's SDK CD:"), std::string::npos);
}

TEST_F(TerminalTest, BreakKeyDuringACopyEndsAtOnceWithTheDisketteInOrder) {
  // Large files; the root files are empty, so the first copy to read a block
  // is the first directory's.
  TempDir big;
  const std::string cd = big.file("cd");
  test_support::make_sample_cd(cd, "", 90);
  for (const char* root : {"FILES01.DAT", "INSTALL.EXE", "PINSTALL.VXM"})
    std::ofstream(cd + "/WORKSHOP/VORKA/" + root, std::ios::trunc);
  auto pane = start("--pace off --cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(images[0]));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  // The key that starts the build with the break key right behind it: the
  // break is seen between two blocks of a copy.
  pane->send_keys(" \x03");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_EQ(pane->capture().find("system = "), std::string::npos) << pane->capture();
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  // Every file on the diskette is whole.
  for (const std::string& path : test_support::mtools_tree(images[0])) {
    if (path.back() == '/') continue;
    SCOPED_TRACE(path);
    EXPECT_TRUE(test_support::mtools_read(images[0], path) == read_file(test_support::cd_file(cd, path)));
  }
}

TEST_F(TerminalTest, FailureReasonAndReportFollowTheLastScreen) {
  // A key at the failure stop ends the run; so does a signal during its key
  // wait, which writes what was ready before it.
  struct Case {
    const char* how;
    std::function<void(test_support::TmuxSession&)> end;
    int status;
  } cases[] = {
      {"a key", [](test_support::TmuxSession& pane) { pane.send_keys("x"); }, 1},
      {"SIGTERM",
       [](test_support::TmuxSession& pane) {
         pane.signal_program(SIGTERM);
       },
       128 + SIGTERM},
  };
  const std::string cd = cd_without_a_directory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(work.file("stty-after"));
    auto pane = start("--pace off --cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(images[0]));
    ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
    pane->send_keys("da ");
    ASSERT_TRUE(pane->wait_for("system = 1, error = 13"));
    c.end(*pane);
    ASSERT_TRUE(pane->wait_for_end());
    expect_terminal_given_back(c.status);
    // Written after the terminal was given back, they stay below the last
    // screen: why the copy failed, then what the diskette holds.
    const std::string shown = pane->capture();
    const size_t stop = shown.find("system = 1, error = 13");
    const size_t reason = shown.find("vorka-builder: A: ");
    const size_t report = shown.find(" bytes free");
    ASSERT_NE(stop, std::string::npos) << shown;
    ASSERT_NE(reason, std::string::npos) << shown;
    ASSERT_NE(report, std::string::npos) << shown;
    EXPECT_LT(stop, reason) << shown;
    EXPECT_LT(reason, report) << shown;
    EXPECT_NE(shown.find("File not found - D:velkora\\lib"), std::string::npos) << shown;
  }
}

// Job control as in an interactive shell: the terminal's suspend character,
// as stty has it, stops the run; the shell takes the terminal; `fg`
// continues the run once the test presses Enter, and the screen comes back.
TEST_F(TerminalTest, SuspendCharacterStopsTheRunAndFgDrawsItAgain) {
  struct Case {
    const char* stty;     // the suspend character set before the run
    const char* suspend;  // its key, or "" for none: then kill -TSTP stops it
  } cases[] = {{"", "C-z"}, {"stty susp ^X;", "C-x"}, {"stty susp undef;", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stty);
    for (const char* file : {"stty-after", "status"}) fs::remove(work.file(file));
    const std::string command =
        std::string("set -m; ") + c.stty + " echo the shell before the run; stty -a > " +
        shell_quote(work.file("stty-before")) + "; " + shell_quote(builder) + " --pace off " +
        machine(all_images()) + "; stty -a > " + shell_quote(work.file("stty-stopped")) +
        "; echo the shell has the terminal; read -r; fg; echo $? > " + shell_quote(work.file("status")) +
        "; stty -a > " + shell_quote(work.file("stty-after"));
    test_support::TmuxSession pane(command);
    ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:"));
    if (std::string(c.suspend) != "C-z") {
      // Not the suspend character: Ctrl-Z is a key, here a wrong answer.
      pane.send_keys("C-z", false);
      ASSERT_TRUE(pane.wait_for("Sorry, Drive can't be found")) << pane.capture();
      pane.send_keys(" ");
      ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:"));
    }
    pane.send_keys("d");
    ASSERT_TRUE(pane.wait_for("Enter Drive Letter to copy files to:")) << pane.capture();
    const std::string program_screen = pane.capture();

    if (*c.suspend != '\0')
      pane.send_keys(c.suspend, false);
    else
      pane.signal_program(SIGTSTP);
    ASSERT_TRUE(pane.wait_for("the shell has the terminal")) << pane.capture();
    const std::string shell_screen = pane.capture();
    EXPECT_NE(shell_screen.find("the shell before the run"), std::string::npos) << shell_screen;
    EXPECT_EQ(shell_screen.find("Drive Locations"), std::string::npos) << shell_screen;
    EXPECT_EQ(terminal_modes(work.file("stty-stopped")), terminal_modes(work.file("stty-before")));

    pane.send_keys("Enter", false);
    ASSERT_TRUE(pane.wait_for("Drive Locations")) << pane.capture();
    for (int attempt = 0; attempt < 100 && pane.capture() != program_screen; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pane.capture(), program_screen);
    pane.send_keys("a");
    EXPECT_TRUE(pane.wait_for("Press any Key when ready")) << pane.capture();
    pane.send_keys("C-c", false);
    ASSERT_TRUE(pane.wait_for_end());
    expect_terminal_given_back(130);
  }
}

// `kill %1` on a stopped job, as a shell sends it (SIGTERM, then SIGCONT),
// ends the run with its report, though in the background now: the terminal,
// given back at the stop, is the shell's and is left alone.
TEST_F(TerminalTest, AStoppedRunEndsOnATerminateSignalInTheBackground) {
  // An interactive shell takes the terminal back at the stop; 148 is "stopped".
  const std::string command =
      "stty -a > " + shell_quote(work.file("stty-before")) + "; " + shell_quote(builder) + " " +
      machine(all_images()) + " 2> " + shell_quote(work.file("err")) +
      "; kill %1; for i in $(seq 100); do wait %1 2>/dev/null; s=$?; [ $s -ne 148 ] && break; sleep 0.1; "
      "done; echo $s > " + shell_quote(work.file("status")) + "; stty -a > " +
      shell_quote(work.file("stty-after")) + "; echo the shell goes on";
  test_support::TmuxSession pane("exec bash --norc --noprofile -i -c " + shell_quote(command));
  ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane.signal_program(SIGTSTP);
  ASSERT_TRUE(pane.wait_for("the shell goes on")) << pane.capture();
  ASSERT_TRUE(fs::exists(work.file("stty-after")));
  EXPECT_EQ(terminal_modes(work.file("stty-after")), terminal_modes(work.file("stty-before")));
  // The shell may reap the job and drop it before `wait %1` asks (127, "no
  // such job"): the status is then unknown, and the report shows the end.
  const std::string status = read_file(work.file("status"));
  if (status != "127\n") {
    EXPECT_EQ(status, std::to_string(128 + SIGTERM) + "\n");
  }
  EXPECT_EQ(read_file(work.file("err")).rfind("vorka-builder: A: " + images[0] + ": ", 0), 0u);
}

TEST_F(TerminalTest, ARunContinuedInTheBackgroundDrawsNothing) {
  auto pane = background_until_it_reads_keys("await fg; fg; echo $? > " + shell_quote(work.file("status")) +
                                             "; stty -a > " + shell_quote(work.file("stty-after")) +
                                             "; echo the shell goes on");
  // It read the keys after a drawing step: anything drawn came before that.
  const std::string output = pane_output("stopped 149 on reading");
  const size_t continued = output.find("continued in the background");
  const size_t stopped = output.find("stopped 149 on reading");
  ASSERT_NE(continued, std::string::npos);
  ASSERT_NE(stopped, std::string::npos);
  EXPECT_EQ(output.substr(continued, stopped - continued).find('\x1b'), std::string::npos)
      << output.substr(continued, stopped - continued);
  const std::string shell_screen = pane->capture();
  EXPECT_NE(shell_screen.find("continued in the background"), std::string::npos) << shell_screen;
  EXPECT_EQ(shell_screen.find("\u2550"), std::string::npos) << shell_screen;
  // Once `fg` has given it the terminal, the break key ends it.
  std::ofstream{work.file("fg")};
  ASSERT_TRUE(pane->wait_for_alternate_screen()) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for("the shell goes on")) << pane->capture();
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, FgAfterAStopOnReadingDrawsTheWholeScreenAtOnce) {
  auto pane = background_until_it_reads_keys("fg; echo $? > " + shell_quote(work.file("status")) +
                                             "; stty -a > " + shell_quote(work.file("stty-after")));
  // No key is pressed: the screen comes back by itself, all of it.
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("\u2554\u2550 VORKA Diskette Builder v1.0 \u2550"), std::string::npos) << screen;
  EXPECT_NE(screen.find("A: disk 1 of 3, VORKA1.img"), std::string::npos) << screen;
  pane->send_keys("d");
  EXPECT_TRUE(pane->wait_for("Enter Drive Letter to copy files to:")) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, TerminateSignalGivesTheTerminalBack) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->signal_program(SIGTERM);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(128 + SIGTERM);
}

TEST_F(TerminalTest, SignalsAtEveryStageGiveTheTerminalBack) {
  struct Stage {
    const char* name;
    const char* pace;
    std::function<void(test_support::TmuxSession&)> reach;
  } stages[] = {
      {"while a window opens", "on", [](test_support::TmuxSession& pane) { pane.wait_for("\u2550"); }},
      {"at a question", "off",
       [](test_support::TmuxSession& pane) { pane.wait_for("Drive Letter for Ostrel's SDK CD:"); }},
      {"while copying", "off",
       [](test_support::TmuxSession& pane) {
         pane.wait_for("Drive Letter for Ostrel's SDK CD:");
         pane.send_keys("da ");
       }},
  };
  for (const Stage& stage : stages) {
    for (int signal : {SIGTERM, SIGHUP, SIGSEGV}) {
      SCOPED_TRACE(std::string(stage.name) + ", signal " + std::to_string(signal));
      fs::remove(work.file("stty-after"));
      auto pane = start(std::string("--pace ") + stage.pace + " " + machine(all_images()));
      stage.reach(*pane);
      pane->signal_program(signal);
      ASSERT_TRUE(pane->wait_for_end());
      expect_terminal_given_back(128 + signal);
    }
  }
}

TEST_F(TerminalTest, ResizeStormLeavesTheFinalScreenRight) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  const std::string before = pane->capture();
  pane->resize(60, 20);
  EXPECT_TRUE(pane->wait_for("80 x 24")) << pane->capture();  // too small: a notice, not a garbled screen
  const int sizes[][2] = {{100, 40}, {79, 25}, {80, 24}, {120, 30}, {40, 10}, {81, 27}, {80, 25}};
  for (int round = 0; round < 5; ++round)
    for (const auto& size : sizes) pane->resize(size[0], size[1]);
  pane->resize(80, 26);
  EXPECT_TRUE(pane->wait_for("D: CD cd.iso"));
  // Back at its size, the terminal shows the screen as before the storm.
  for (int attempt = 0; attempt < 100 && pane->capture() != before; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pane->capture(), before);
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

}  // namespace

namespace {

// Each update the builder sent, as far as the end of its synchronized output.
std::vector<std::string> updates(const std::string& output) {
  constexpr std::string_view end = "\x1b[?2026l";
  std::vector<std::string> updates;
  for (size_t start = 0, at; (at = output.find(end, start)) != std::string::npos; start = at + end.size())
    updates.push_back(output.substr(start, at + end.size() - start));
  return updates;
}

std::string screen_text(const test_support::VirtualTerminal& terminal) {
  std::string text;
  for (int row = 0; row < terminal.rows(); ++row) text += terminal.row_text(row) + "\n";
  return text;
}

TEST_F(TerminalTest, ShowsTheSameFirstQuestionOnEveryColourDepth) {
  struct Depth {
    const char* terminal;
    std::vector<std::string> colours, not_colours;  // as tmux puts them back
  } depths[] = {
      {"TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8", {"38;2;255;85;85", "48;2;0;0;170"}, {"38;5"}},
      {"TERM=xterm-256color LANG=C.UTF-8", {"38;5;203", "48;5;19"}, {"38;2"}},
      {"TERM=screen LANG=C.UTF-8", {"\x1b[1m", "\x1b[31m", "\x1b[44m"}, {"38;", "48;"}},
  };
  std::string first_screen;
  for (const Depth& depth : depths) {
    SCOPED_TRACE(depth.terminal);
    auto pane = start("--pace off " + machine(all_images()), depth.terminal);
    ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
    const std::string screen = pane->capture();
    if (first_screen.empty()) first_screen = screen;
    EXPECT_EQ(screen, first_screen);
    const std::string colours = pane->capture(true);
    for (const std::string& colour : depth.colours) EXPECT_NE(colours.find(colour), std::string::npos) << colour;
    for (const std::string& colour : depth.not_colours) EXPECT_EQ(colours.find(colour), std::string::npos) << colour;
    pane->send_keys("C-c", false);
    ASSERT_TRUE(pane->wait_for_end());
    expect_terminal_given_back(130);
  }
  EXPECT_NE(first_screen.find("╔═ Drive Locations ═"), std::string::npos) << first_screen;
}

// The SGR parameters of every sequence in `bytes` that sets a colour: 30-49,
// 90-107, or 38/48 with their own.
std::vector<std::string> colour_parameters(const std::string& bytes) {
  std::vector<std::string> found;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::istringstream parameters(bytes.substr(at + 2, end - at - 2));
    for (std::string parameter; std::getline(parameters, parameter, ';');) {
      const int value = parameter.empty() ? 0 : std::stoi(parameter);
      if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107))
        found.push_back(bytes.substr(at + 1, end - at));
    }
  }
  return found;
}

// NO_COLOR: the same colour PC, drawn with no colour sequence at all, only
// the looks a terminal without colours gets. At the failure stop's key wait
// the changer changes nothing, and the status line says what the key does.
TEST_F(TerminalTest, NoColorSendsNoColoursAndTheFailureStopChangesNoDiskette) {
  const std::string cd = cd_without_a_directory();
  auto pane = start("--pace off --cdrom " + shell_quote(cd) + " --floppy " + all_images() + " 2> err",
                    "TERM=xterm-256color COLORTERM=truecolor NO_COLOR=1 LANG=C.UTF-8");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("╔═ Drive Locations ═"), std::string::npos) << screen;
  const std::string looks = pane->capture(true);
  EXPECT_NE(looks.find("\x1b[1m"), std::string::npos);  // bright text bold
  EXPECT_NE(looks.find("\x1b[7m"), std::string::npos);  // the status line reverse

  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("system = 1, error = 13")) << pane->capture();
  EXPECT_TRUE(pane->wait_for("D: CD broken-cd  | stopped: a key ends the program")) << pane->capture();
  EXPECT_EQ(pane->capture().find("next key inserts"), std::string::npos) << pane->capture();
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(1);
  EXPECT_EQ(colour_parameters(read_file(work.file("pane-output"))), std::vector<std::string>{});
  const std::string report = read_file(work.file("err"));
  EXPECT_NE(report.find("vorka-builder: A: " + images[1] + ": 0 files, 0 bytes, 1457664 bytes free, never inserted\n"),
            std::string::npos)
      << report;
}

TEST_F(TerminalTest, RefusesATerminalThatCannotMoveItsCursorAndLeavesItAlone) {
  auto pane = start("--pace off " + machine(all_images()), "TERM=dumb LANG=C.UTF-8");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(2);
  // Its one line is all the terminal was sent.
  EXPECT_EQ(pane_output("\n"), "vorka-builder: TERM=dumb: this terminal cannot move its cursor\r\n");
}

TEST_F(TerminalTest, DrawsWithoutUtf8WhenTheLocaleHasNone) {
  auto pane = start("--pace off " + machine(all_images()), "TERM=xterm-256color LANG=C");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string output = pane_output("Drive Letter for Ostrel's SDK CD:");
  EXPECT_TRUE(std::none_of(output.begin(), output.end(), [](char c) { return c & 0x80; }));
  test_support::VirtualTerminal terminal(26, 80);
  terminal.feed(output);
  EXPECT_TRUE(terminal.problems().empty()) << terminal.problems()[0];
  const std::string screen = screen_text(terminal);
  EXPECT_NE(screen.find("┌─ VORKA Diskette Builder v1.0 ─"), std::string::npos) << screen;
  EXPECT_NE(screen.find("│This program builds a set of VORKA diskettes from the"), std::string::npos);
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, KeysTypedWhileTheTerminalIsTooSmallWaitForTheScreen) {
  auto pane = start("--pace off " + machine(all_images()), truecolor_xterm, 60, 20);
  ASSERT_TRUE(pane->wait_for("80 x 24")) << pane->capture();
  pane->send_keys("d");
  // Time for a key taken unseen to move the program on, were it taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane->resize(80, 26);
  ASSERT_TRUE(pane->wait_for("Enter Drive Letter to copy files to")) << pane->capture();

  // Update by update: back at its size, the terminal shows the question
  // unanswered, and only then its answer.
  test_support::VirtualTerminal terminal(26, 80);
  bool seen_question = false;
  for (const std::string& update : updates(pane_output("Enter Drive Letter"))) {
    terminal.feed(update);
    const std::string screen = screen_text(terminal);
    if (screen.find("Enter Drive Letter") != std::string::npos) break;
    seen_question = seen_question || screen.find("Drive Letter for Ostrel's SDK CD: ") != std::string::npos;
  }
  EXPECT_TRUE(seen_question);
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, DrawsOnTheTerminalWhileStandardOutputIsRedirected) {
  TempDir broken;
  test_support::make_sample_cd(broken.file("cd"));
  fs::remove_all(broken.file("cd/WORKSHOP/VORKA/VELKORA/LIB"));
  auto pane = start("--pace off --cdrom D=" + shell_quote(broken.file("cd")) + " --floppy A=" + images[0] +
                    " > " + shell_quote(work.file("out")));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys("  ");  // the second for the failure stop's key wait
  ASSERT_TRUE(pane->wait_for_end()) << pane->capture();
  expect_terminal_given_back(1);
  EXPECT_EQ(read_file(work.file("out")), "ERROR\r\nsystem = 1, error = 13\r\n");
}

// While a command runs, the status line tells what the diskette holds so
// far, from each write as it reaches it: every file shows as it is written,
// and each disk's last figures are what the diskette holds.
TEST_F(TerminalTest, TheStatusLineShowsEachFileAsTheCopyWritesIt) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  for (const char* wait : {"Done with Disk #1", "Done with Disk #2", "Please any key to exit"}) {
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for(wait)) << pane->capture();
  }
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);

  // The figures the status line showed, update by update, a disk's apart
  // where they fall back to a new diskette's.
  struct Figures {
    uint64_t files, bytes;
  };
  std::vector<std::vector<Figures>> disks;
  // "| written: 1,234 files, 56,789 bytes" at the status line's end.
  auto written = [](const std::string& status) -> std::optional<Figures> {
    const size_t at = status.find("| written: ");
    if (at == std::string::npos || !status.ends_with(" bytes")) return std::nullopt;
    std::string figures = status.substr(at + 11);
    figures.erase(std::remove(figures.begin(), figures.end(), ','), figures.end());
    Figures found{};
    std::string files_word;
    std::istringstream in(figures);
    if (!(in >> found.files >> files_word >> found.bytes)) return std::nullopt;
    return found;
  };
  test_support::VirtualTerminal terminal(26, 80);
  for (const std::string& update : updates(read_file(work.file("pane-output")))) {
    terminal.feed(update);
    const std::optional<Figures> shown = written(terminal.row_text(25));
    if (!shown) continue;
    const Figures figures = *shown;
    if (disks.empty() || figures.bytes < disks.back().back().bytes) disks.emplace_back();
    disks.back().push_back(figures);
  }
  ASSERT_EQ(disks.size(), 3u);
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    uint64_t files = 0, bytes = 0;
    for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk))
      if (path.back() != '/') {
        ++files;
        bytes += fs::file_size(test_support::cd_file(sample.directory, path));
      }
    const std::vector<Figures>& shown = disks[disk - 1];
    std::set<uint64_t> file_counts;
    for (size_t i = 0; i < shown.size(); ++i) {
      file_counts.insert(shown[i].files);
      if (i > 0) {
        EXPECT_GE(shown[i].files, shown[i - 1].files);
      }
    }
    for (uint64_t count = 1; count <= files; ++count) EXPECT_EQ(file_counts.count(count), 1u) << count;
    EXPECT_EQ(shown.back().files, files);
    EXPECT_EQ(shown.back().bytes, bytes);
  }
}

}  // namespace
