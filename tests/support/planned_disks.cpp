/*
 * Holds the expected layout of the three diskettes as constant data and turns it into the copy
 * commands that should produce them. The table is walked strictly in order: disk by disk, root
 * files first, then directories, so the order of its entries is part of what is expected.
 */
#include "support/planned_disks.h"

namespace test_support {

// Entries add up to the command count: 3 + 28 for the first disk, 1 + 2 for the second and 1 + 13
// for the third make 48.
const std::array<PlannedDisk, 3> planned_disks = {{
    {{"files01.dat", "install.exe", "pinstall.vxm"},
     {"velkora\\etc",
      "velkora\\etc\\net\\velkora",
      "velkora\\examples\\calc",
      "velkora\\examples\\echo",
      "velkora\\examples\\rquex",
      "velkora\\import",
      "velkora\\include\\rpc",
      "velkora\\include",
      "velkora\\lib",
      "velkora\\vxm",
      "velkora\\vxm40",
      "velkora\\RSC",
      "velkora\\RSC\\build",
      "velkora\\rsc\\src\\sc",
      "dos\\kmtnfsd",
      "dos\\etc",
      "dos\\etc\\net\\velkora",
      "dos\\include",
      "dos\\include\\arpa",
      "dos\\include\\netinet",
      "dos\\include\\rpc",
      "dos\\include\\sys",
      "dos\\examples\\calc",
      "dos\\examples\\echo",
      "dos\\bin",
      "dos\\rsc",
      "dos\\rsc\\build",
      "dos\\rsc\\src\\sc"}},
    {{"files02.dat"}, {"dos\\msc60", "dos\\wcc80"}},
    {{"files03.dat"},
     {"dos\\bc30", "windows\\etc", "windows\\etc\\net\\velkora", "windows\\include",
      "windows\\include\\rpc", "windows\\include\\sys", "windows\\bin", "windows\\examples\\calc",
      "windows\\examples\\draw", "windows\\msc", "windows\\bor", "windows\\wcc",
      "windows\\kmtnfsd"}},
}};

// With 'D' and 'A' the first command is "copy D:files01.dat /v >NUL".
std::vector<std::string> plan_commands(char source, char target) {
  const std::string from(1, source), to(1, target);
  std::vector<std::string> commands;
  for (const PlannedDisk& disk : planned_disks) {
    for (const std::string& file : disk.root_files)
      commands.push_back("copy " + from + ":" + file + " /v >NUL");
    // A directory names both sides, as in "copy D:dos\bin A:dos\bin /v >NUL", while a root file
    // names no target and so lands in the current directory.
    for (const std::string& path : disk.directories)
      commands.push_back("copy " + from + ":" + path + " " + to + ":" + path + " /v >NUL");
  }
  return commands;
}

}  // namespace test_support
