/*
 * Makes the sample CD by running the make-sample-cd tool, derives from the plan and that CD's
 * folder which paths a diskette must hold, and compares a diskette image's files with their
 * sources. Paths travel between these steps in mtools' form, "::/" and then upper case names.
 */
#include "support/sample_cd.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/planned_disks.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace test_support {

namespace fs = std::filesystem;
using media_fixtures::read_host_file;

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void make_sample_cd(const std::string& directory, const std::string& iso, int fill_percent) {
  std::string command =
      shell_quote(std::string(VORKA_BINARY_DIR) + "/make-sample-cd") + " " + shell_quote(directory);
  if (!iso.empty()) command += " --iso " + shell_quote(iso);
  if (fill_percent > 0) command += " --fill " + std::to_string(fill_percent);
  if (run_command(command).exit_status != 0) throw std::runtime_error("make-sample-cd failed");
}

const SharedSampleCd& shared_sample_cd() {
  // Constructed before `cd`, so it is destroyed after it. Should making the CD throw, `cd` stays
  // uninitialised and the next call tries again.
  static const TempDir directory;
  static const SharedSampleCd cd = [] {
    SharedSampleCd made{directory.file("cd"), directory.file("cd.iso")};
    make_sample_cd(made.directory, made.iso);
    return made;
  }();
  return cd;
}

std::vector<std::string> expected_disk_tree(const std::string& cd_directory, int disk) {
  const fs::path source = fs::path(cd_directory) / "WORKSHOP" / "VORKA";
  const PlannedDisk& planned = planned_disks[disk - 1];
  // The set both sorts the paths and merges parents shared by several planned directories.
  std::set<std::string> tree;
  for (const std::string& file : planned.root_files) tree.insert("::/" + upper_case(file));
  for (const std::string& directory : planned.directories) {
    std::string path = upper_case(directory);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Adds each parent too: dos\etc\net\velkora yields ::/DOS/, ::/DOS/ETC/ and ::/DOS/ETC/NET/
    // here, and the full path below.
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      tree.insert("::/" + path.substr(0, slash) + "/");
    tree.insert("::/" + path + "/");
    // Only the files directly inside are expected, since subdirectories appear only where the plan
    // names them. A planned directory absent from the CD throws here.
    for (const fs::directory_entry& file : fs::directory_iterator(source / path))
      if (file.is_regular_file())
        tree.insert("::/" + path + "/" + upper_case(file.path().filename()));
  }
  return std::vector<std::string>(tree.begin(), tree.end());
}

// Dropping three characters removes "::/", so `tree_path` must begin with it: ::/DOS/BIN/ becomes
// WORKSHOP/VORKA/DOS/BIN/ under the CD's folder.
std::string cd_file(const std::string& cd_directory, const std::string& tree_path) {
  return cd_directory + "/WORKSHOP/VORKA/" + tree_path.substr(3);
}

// Looks from the diskette towards the CD only, so a file that never reached the diskette is not
// listed; expected_disk_tree covers that side.
std::vector<std::string> files_unlike_cd(const std::string& image,
                                         const std::string& cd_directory) {
  const TempDir copy;
  const fs::path disk = copy.file("disk");
  run_mtools("mcopy -s -n -i " + shell_quote(image) + " ::/ " + shell_quote(disk));
  std::vector<std::string> unlike;
  if (!fs::exists(disk)) return unlike;  // an empty diskette
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(disk)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "::/" + upper_case(fs::relative(entry.path(), disk).string());
    const std::string source = cd_file(cd_directory, path);
    // A file without a counterpart on the CD counts as unlike, and testing for it first avoids
    // reading a missing source.
    if (!fs::is_regular_file(source) || read_host_file(entry.path()) != read_host_file(source))
      unlike.push_back(path);
  }
  // Directory iteration has no fixed order, so sorting makes the result comparable.
  std::sort(unlike.begin(), unlike.end());
  return unlike;
}

}  // namespace test_support
