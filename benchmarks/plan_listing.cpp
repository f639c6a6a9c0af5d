// bench-plan: the diskette plan as lines a shell script can follow, so the
// peer tools copy exactly what the builder copies.
//
//   DISK root NAME    a root file of the source directory
//   DISK dir PATH     a plan directory: make its chain, copy its files
//
// Names are upper case with '/' between components, as they are on the CD.
#include <cstdio>
#include <string>

#include "builder/disk_plan.h"

namespace {

std::string host_name(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\') c = '/';
  }
  return text;
}

}  // namespace

int main() {
  for (int16_t disk = 0; disk < disk_count; ++disk) {
    const DiskEntry& entry = DiskPlan[disk];
    for (int16_t i = 0; i < entry.root_command_count; ++i) {
      // "copy %c:files01.dat /v >NUL": the name after the colon.
      const std::string command = entry.root_commands[i];
      const size_t start = command.find(':') + 1;
      std::printf("%d root %s\n", disk + 1,
                  host_name(command.substr(start, command.find(' ', start) - start)).c_str());
    }
    for (int16_t i = 0; i < entry.directory_count; ++i)
      std::printf("%d dir %s\n", disk + 1, host_name(entry.directories[i]).c_str());
  }
}
