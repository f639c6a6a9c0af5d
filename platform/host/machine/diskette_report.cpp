#include "platform/host/machine/diskette_report.h"

namespace host {

std::string diskette_line(char letter, const DisketteRecord& diskette) {
  std::string line = std::string(1, letter) + ": " + diskette.name + ": ";
  if (!diskette.damage.empty()) return line + "damaged, left as it was: " + diskette.damage;
  if (diskette.count_error != FsError::none)
    return line + "cannot be read (" + describe(diskette.count_error) + ")";
  const VolumeContents& contents = diskette.contents;
  line += std::to_string(contents.files) + (contents.files == 1 ? " file, " : " files, ") +
          std::to_string(contents.file_bytes) + " bytes, " + std::to_string(diskette.free_bytes) +
          " bytes free";
  if (!diskette.inserted)
    line += ", never inserted";
  else if (!diskette.written)
    line += ", never written";
  if (diskette.lost_clusters != 0)
    line += "; " + std::to_string(diskette.lost_clusters) +
            (diskette.lost_clusters == 1 ? " lost cluster (" : " lost clusters (") +
            std::to_string(diskette.lost_bytes) + " bytes), as an interrupted write leaves: fsck.fat -a frees them";
  return line;
}

std::vector<std::string> diskette_report(
    const std::vector<std::string>& notices,
    const std::vector<std::pair<char, std::vector<DisketteRecord>>>& drives) {
  std::vector<std::string> lines = notices;
  for (const auto& [letter, diskettes] : drives)
    for (const DisketteRecord& diskette : diskettes) lines.push_back(diskette_line(letter, diskette));
  for (const auto& [letter, diskettes] : drives)
    for (const DisketteRecord& diskette : diskettes)
      if (diskette.missed_change)
        lines.push_back("warning: " + std::string(1, letter) + ": " + diskette.name +
                        " was written again after a key wait without a diskette change: it "
                        "may hold the files of more than one disk");
  return lines;
}

}  // namespace host
