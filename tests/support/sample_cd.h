#pragma once
// The sample SDK CD of tools/make_sample_cd.cpp, and what the diskette plan
// must make of it.
#include <string>
#include <vector>

namespace test_support {

// Runs make-sample-cd into `directory`; with `iso`, writes the image too.
// `fill_percent` 0 gives small files.
void make_sample_cd(const std::string& directory, const std::string& iso = "",
                    int fill_percent = 0);

// A sample CD made once for the whole test process, as a folder and as an
// ISO 9660 image of it. Tests read it and never change it.
struct SharedSampleCd {
  std::string directory;  // the folder holding WORKSHOP\VORKA
  std::string iso;
};
const SharedSampleCd& shared_sample_cd();

// Every path disk `disk` (1 to 3) must hold, upper case, sorted: "::/DIR/" for
// a directory, "::/DIR/FILE" for a file, as read from the CD in `cd_directory`.
std::vector<std::string> expected_disk_tree(const std::string& cd_directory, int disk);

// The host path on the CD of a "::/DIR/FILE" path of the disk tree.
std::string cd_file(const std::string& cd_directory, const std::string& tree_path);

// The files on the diskette image whose bytes are not those of the file of
// the same path on the CD in `cd_directory`, as "::/DIR/FILE"; none when
// every file arrived intact.
std::vector<std::string> files_unlike_cd(const std::string& image, const std::string& cd_directory);

// Upper case, as DOS keeps names.
std::string upper_case(std::string text);

}  // namespace test_support
