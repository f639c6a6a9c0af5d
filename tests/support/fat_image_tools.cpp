/*
 * Runs mkfs.fat, mtools and fsck.fat as commands and turns their output or exit status into values
 * a test can compare. The mtools calls share one environment prefix, and listings and findings are
 * cut into lines by the local lines_of() before they are sorted, searched or filtered.
 * image_without_entry_times() runs no tool: it reads the image file itself and follows its
 * directories through the allocation table.
 */
#include "support/fat_image_tools.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "support/run_command.h"

namespace test_support {

namespace {

// mtools refuses images whose boot sector geometry disagrees with its own
// idea of the size; the small 5.25" formats need that check off.
const char* const mtools_environment = "MTOOLS_SKIP_CHECK=1 ";

// Cuts at LF alone. Blank lines are kept as empty strings, which fsck_findings() drops.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

uint16_t little16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

}  // namespace

bool make_fat_image(const std::string& path, uint32_t kb) {
  // mkfs.fat's defaults for the small sizes are a hard disk's; these are the
  // parameters DOS gives them.
  std::string options;
  // Sizes other than these three get no extra options and so keep the defaults of mkfs.fat.
  if (kb == 160) options = "-s 1 -r 64 -M 0xfe -g 1/8 ";
  if (kb == 180) options = "-s 1 -r 64 -M 0xfc -g 1/9 ";
  if (kb == 320) options = "-s 2 -r 112 -M 0xff -g 2/8 ";
  const CommandResult result = run_command("mkfs.fat -C " + options + shell_quote(path) + " " +
                                           std::to_string(kb) + " >/dev/null");
  return result.exit_status == 0;
}

int run_mtools(const std::string& command_line) {
  return run_command(mtools_environment + command_line).exit_status;
}

std::vector<std::string> mtools_tree(const std::string& image) {
  // An empty image makes mdir fail with "not found": then there is no line.
  std::vector<std::string> tree =
      lines_of(run_command(mtools_environment + std::string("mdir -/ -b -i ") + shell_quote(image) +
                           " :: 2>/dev/null")
                   .output);
  std::sort(tree.begin(), tree.end());
  return tree;
}

std::string mtools_read(const std::string& image, const std::string& path) {
  return run_command(mtools_environment + std::string("mcopy -n -i ") + shell_quote(image) + " " +
                     shell_quote(path) + " -")
      .output;
}

uint64_t mtools_free_bytes(const std::string& image) {
  // The last line reads "  1 457 664 bytes free".
  const std::vector<std::string> lines = lines_of(
      run_command(mtools_environment + std::string("mdir -i ") + shell_quote(image) + " ::")
          .output);
  for (const std::string& line : lines) {
    if (line.find("bytes free") == std::string::npos) continue;
    uint64_t bytes = 0;
    // The blanks between groups of digits are passed over, so "  1 457 664 " adds up to 1457664.
    for (char c : line.substr(0, line.find("bytes free")))
      if (c >= '0' && c <= '9') bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
    return bytes;
  }
  return 0;
}

std::string image_without_entry_times(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // A missing file yields no bytes and ends here too; the boot sector fields below need a full
  // 512.
  if (bytes.size() < 512) return "";
  const size_t sector = little16(bytes, 11), per_cluster = static_cast<uint8_t>(bytes[13]);
  const size_t fat_start = little16(bytes, 14) * sector;
  const size_t root_start =
      fat_start + static_cast<uint8_t>(bytes[16]) * little16(bytes, 22) * sector;
  const size_t root_entries = little16(bytes, 17);
  const size_t data_start = root_start + (root_entries * 32 + sector - 1) / sector * sector;
  const size_t cluster_bytes = per_cluster * sector;
  auto next_cluster = [&](size_t cluster) -> size_t {
    const size_t at = fat_start + cluster * 3 / 2;
    // A table position outside the image counts as the end of the chain, so a damaged link cannot
    // cause a read past the buffer.
    if (at + 1 >= bytes.size()) return 0xFFF;
    const uint16_t pair = little16(bytes, at);
    return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
  };
  std::set<size_t> visited;  // a damaged image may link a directory into itself
  // Clears one run of entries and calls itself for each cluster of a subdirectory, which is why it
  // is a std::function: a lambda held by auto could not name itself.
  std::function<void(size_t, size_t)> clear_entries = [&](size_t start, size_t length) {
    // The second bound matters when a damaged entry names a cluster beyond the image: nothing is
    // touched then.
    for (size_t entry = start; entry + 32 <= start + length && entry + 32 <= bytes.size();
         entry += 32) {
      const uint8_t first = static_cast<uint8_t>(bytes[entry]);
      // A first byte of 0 ends the directory; slots after it in this run stay as they are.
      if (first == 0) return;
      // These are the creation time and date, the access date, and the modification time and date.
      // The attribute at 11 and the first cluster at 26 are left alone, as the walk needs them.
      for (size_t at : {13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25}) bytes[entry + at] = 0;
      // Deleted entries have their times cleared but are not followed, since their clusters may
      // belong to something else by now. "." and ".." lead back to directories already being
      // walked.
      const bool subdirectory = (bytes[entry + 11] & 0x10) != 0 && first != 0xE5 && first != '.';
      // The insert comes last, so only clusters about to be walked are marked. One met a second
      // time ends the loop, which keeps the recursion finite on cross-linked or circular
      // directories.
      for (size_t cluster = little16(bytes, entry + 26);
           subdirectory && cluster >= 2 && cluster < 0xFF0 && visited.insert(cluster).second;
           cluster = next_cluster(cluster))
        clear_entries(data_start + (cluster - 2) * cluster_bytes, cluster_bytes);
    }
  };
  clear_entries(root_start, root_entries * 32);
  return bytes;
}

std::string fsck_findings(const std::string& image) {
  const CommandResult result = run_command("fsck.fat -n " + shell_quote(image) + " 2>&1");
  std::string findings;
  for (const std::string& line : lines_of(result.output)) {
    const bool banner = line.rfind("fsck.fat ", 0) == 0;
    // rfind with position 0 matches only at the start of the line.
    const bool summary = line.rfind(image + ":", 0) == 0;
    if (banner || summary || line.empty() || line == "Leaving filesystem unchanged.") continue;
    findings += line + "\n";
  }
  // A failure that left no text still gives a finding, so an empty result also means exit status
  // 0.
  if (findings.empty() && result.exit_status != 0)
    findings = "fsck.fat exit status " + std::to_string(result.exit_status) + "\n";
  return findings;
}

std::string worse_than_lost_clusters(const std::string& image) {
  std::string findings = fsck_findings(image);
  // Each finding ends in a newline, so the erase takes the rest of that line and the loop ends
  // when no match remains.
  for (size_t at; (at = findings.find("Reclaimed ")) != std::string::npos;)
    findings.erase(at, findings.find('\n', at) + 1 - at);
  return findings;
}

}  // namespace test_support
