/*
 * Builds, as text, what is said of the diskettes: their contents, what went wrong with each, and
 * how they compare with their disks. The functions keep no state between calls and take ready-made
 * records, so nothing here reads a medium. diskette_report calls diskette_line for every record
 * and adds the warnings after. The lines for a finished disk, a dry run and a verify are built
 * apart from it and group their figures in thousands, which diskette_line does not.
 */
#include "platform/host/machine/diskette_report.h"

namespace host {

std::string diskette_line(char letter, const DisketteRecord& diskette) {
  std::string line = std::string(1, letter) + ": " + diskette.name + ": ";
  // The checks run from the worst state down and each returns, so the file and byte counts appear
  // only for a diskette that none of them stopped.
  if (!diskette.damage.empty()) return line + "damaged, left as it was: " + diskette.damage;
  // What a diskette damaged here seems to hold may not be what it holds.
  if (diskette.damaged) {
    line += "damaged: a write to it failed and could not be taken back";
    // With files X and Y this gives " (it may hold X, Y damaged)". With no files no bracket is
    // opened, and the test after the loop keeps the closing one out too.
    for (size_t i = 0; i < diskette.damaged_files.size(); ++i)
      line += (i == 0 ? " (it may hold " : ", ") + diskette.damaged_files[i];
    if (!diskette.damaged_files.empty()) line += " damaged)";
    return line + ": make it again";
  }
  if (diskette.differs_from_written)
    return line + "damaged: it does not hold what was written to it: make it again";
  if (diskette.count_error != FsError::none)
    return line + "cannot be read (" + describe(diskette.count_error) + ")";
  const VolumeContents& contents = diskette.contents;
  line += std::to_string(contents.files) + (contents.files == 1 ? " file, " : " files, ") +
          std::to_string(contents.file_bytes) + " bytes, " + std::to_string(diskette.free_bytes) +
          " bytes free";
  // One remark at most: a diskette that was never inserted is not also called never written.
  if (!diskette.inserted)
    line += ", never inserted";
  else if (!diskette.written)
    line += ", never written";
  // Reached only when `damaged` is unset, so the counts before it still stand.
  if (diskette.write_failed) line += "; a write to it failed: make it again";
  if (diskette.lost_clusters != 0)
    line += "; " + std::to_string(diskette.lost_clusters) +
            (diskette.lost_clusters == 1 ? " lost cluster (" : " lost clusters (") +
            std::to_string(diskette.lost_bytes) +
            " bytes), as an interrupted write leaves: fsck.fat -a frees them";
  return line;
}

namespace {

std::string with_thousands(uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  // A comma goes before a digit when the digits left, itself included, are a multiple of three:
  // 1311232 gets one at i = 1 (six left) and i = 4 (three left), giving 1,311,232. The test for i
  // > 0 keeps 331088 from starting with a comma.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

// Looks at the count error alone; damage, failed writes and lost clusters are left to
// diskette_line.
std::string finished_diskette_line(char letter, const DisketteRecord& diskette) {
  std::string line = std::string(1, letter) + ": " + diskette.name + ": ";
  if (diskette.count_error != FsError::none)
    return line + "cannot be read (" + describe(diskette.count_error) + ")";
  const VolumeContents& contents = diskette.contents;
  return line + with_thousands(contents.files) + (contents.files == 1 ? " file, " : " files, ") +
         with_thousands(contents.file_bytes) + " bytes";
}

std::vector<std::string> dry_run_lines(char letter, const DisketteRecord& diskette) {
  std::vector<std::string> lines;
  // Directories get no line, so a diskette without files adds nothing.
  for (const TreeEntry& entry : diskette.tree)
    if (!entry.is_directory)
      lines.push_back("dry run: " + std::string(1, letter) + ": " + diskette.name + ": " +
                      tree_path_text(entry) + ", " + with_thousands(entry.size) + " bytes");
  return lines;
}

// `*differs` is read and only ever raised, so the caller must set it before the first call and can
// pass the same flag for several drives.
std::vector<std::string> verify_lines(char letter, const std::vector<MediumCheck>& checks,
                                      bool* differs) {
  std::vector<std::string> lines;
  for (const MediumCheck& check : checks) {
    const std::string medium = "verify: " + std::string(1, letter) + ": " + check.name;
    // A spare medium the build never reached is no part of the set.
    if (check.disks.empty() && !check.inserted) continue;
    *differs = *differs || check.disks.size() != 1 || check.error != FsError::none ||
               !check.differences.none();
    // An inserted medium without a disk has already raised `*differs`, since its count of disks is
    // not 1.
    if (check.disks.empty()) {
      lines.push_back(medium + ": the build put no disk on it");
      continue;
    }
    std::string disks = "disk";
    // Disks 1, 2 and 3 become "disk 1, 2 and 3"; the "s" is then put in at position 4, right after
    // "disk".
    for (size_t i = 0; i < check.disks.size(); ++i)
      disks += (i == 0                        ? " "
                : i + 1 == check.disks.size() ? " and "
                                              : ", ") +
               std::to_string(check.disks[i]);
    if (check.disks.size() > 1) disks.insert(4, "s");
    // After a failed comparison the lists of differences are not reported, only the error.
    if (check.error != FsError::none) {
      lines.push_back(medium + ": cannot be compared with " + disks + " (" + describe(check.error) +
                      ")");
      continue;
    }
    const TreeDifferences& found = check.differences;
    // A medium with two disks gets past this even when no file differs, and is then reported for
    // the extra disk.
    if (found.none() && check.disks.size() == 1) {
      lines.push_back(medium + ": holds " + disks + " exactly, " + with_thousands(check.files) +
                      (check.files == 1 ? " file" : " files") + " byte for byte");
      continue;
    }
    if (check.disks.size() > 1)
      lines.push_back(medium + ": the build put " + disks + " on it, one too many");
    for (const std::string& path : found.missing) lines.push_back(medium + ": missing " + path);
    for (const std::string& path : found.extra) lines.push_back(medium + ": extra " + path);
    for (const std::string& path : found.different)
      lines.push_back(medium + ": different bytes " + path);
  }
  return lines;
}

std::vector<std::string> diskette_report(
    const std::vector<std::string>& notices,
    const std::vector<std::pair<char, std::vector<DisketteRecord>>>& drives) {
  std::vector<std::string> lines = notices;
  for (const auto& [letter, diskettes] : drives)
    for (const DisketteRecord& diskette : diskettes)
      lines.push_back(diskette_line(letter, diskette));
  // A second pass, so that the warnings stand together below the lines of all drives.
  for (const auto& [letter, diskettes] : drives)
    for (const DisketteRecord& diskette : diskettes) {
      const std::string warning = "warning: " + std::string(1, letter) + ": " + diskette.name;
      if (diskette.disks.size() > 1) {
        std::string disks;
        for (size_t i = 0; i < diskette.disks.size(); ++i)
          disks += (i == 0                           ? ""
                    : i + 1 == diskette.disks.size() ? " and "
                                                     : ", ") +
                   std::to_string(diskette.disks[i]);
        lines.push_back(warning + " got the writes of disks " + disks +
                        ": make each again on a diskette of its own");
      }
      if (diskette.skipped)
        lines.push_back(warning +
                        " was skipped: left unwritten while a diskette listed after it "
                        "was written");
    }
  return lines;
}

}  // namespace host
