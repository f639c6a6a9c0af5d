#pragma once
// The diskette plan as the program's documentation gives it, written out
// here so that the tests check the program's plan instead of restating it.
#include <array>
#include <string>
#include <vector>

namespace test_support {

struct PlannedDisk {
  std::vector<std::string> root_files;   // copied into the diskette's root, in order
  std::vector<std::string> directories;  // then these, in order
};

extern const std::array<PlannedDisk, 3> planned_disks;

// The plan's 48 commands, in order, with the CD-ROM drive's letter `source`
// and the diskette drive's letter `target`.
std::vector<std::string> plan_commands(char source, char target);

}  // namespace test_support
