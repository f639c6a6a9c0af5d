#pragma once
// The built program run as a script runs it: its arguments, its keys from a
// file on standard input, standard output and error kept in files, onto three
// blank 1.44 MB images made for each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"

namespace e2e {

namespace fs = std::filesystem;
using media_fixtures::read_host_file;
using test_support::shell_quote;
using test_support::TempDir;

inline const std::string builder = VORKA_BUILDER_EXE;
inline const std::string next_diskette = "\x1b[1;5S";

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
    const std::string handles[] = {"< " + shell_quote(work.file("keys")),
                                   "> " + shell_quote(work.file("out")),
                                   "2> " + shell_quote(work.file("err"))};
    std::string command = shell_quote(builder) + " " + arguments;
    for (int fd = 0; fd <= 2; ++fd)
      command += " " + (fd == closed_handle ? std::to_string(fd) + "<&-" : handles[fd]);
    return test_support::run_command(command).exit_status;
  }

  std::string machine(const std::string& floppies) const {
    return "--cdrom D=" + shell_quote(sample.iso) + " --floppy A=" + shell_quote(floppies);
  }
  std::string all_images() const { return images[0] + "," + images[1] + "," + images[2]; }
  // The images blank again, as fresh diskettes; false when one cannot be made.
  bool blank_images() const {
    for (const std::string& image : images) {
      fs::remove(image);
      if (!test_support::make_fat_image(image, 1440)) return false;
    }
    return true;
  }

  // The bytes of each image, in order; put_image_bytes gives them back.
  std::vector<std::string> image_bytes() const {
    std::vector<std::string> bytes;
    for (const std::string& image : images) bytes.push_back(read_host_file(image));
    return bytes;
  }
  void put_image_bytes(const std::vector<std::string>& bytes) const {
    for (size_t i = 0; i < images.size(); ++i)
      std::ofstream(images[i], std::ios::binary) << bytes[i];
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

}  // namespace e2e
