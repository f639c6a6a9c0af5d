#include "core/media/crash_states.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "core/media/fat12_walk.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"

namespace test_support {

namespace {

namespace fs = std::filesystem;

constexpr size_t sector = 512;

void apply(const MediumEvent& write, std::string* image) {
  image->replace(write.offset, write.bytes.size(), write.bytes);
}

// fsck.fat's findings on `image` but for lost clusters and, where
// `copies_may_differ`, the note that the table copies differ. A lost cluster
// may hold any value: its entry, changed by a write torn between the two
// sectors it lies across, can be out of range; fsck.fat then says so first
// (counting clusters from 0, the first data cluster being 2).
std::string fsck_beyond_lost_clusters(const std::string& image, bool copies_may_differ,
                                      const std::set<uint32_t>& reached) {
  static const TempDir scratch;
  const std::string path = scratch.file("state.img");
  // A state not written whole (a full disk) would be judged by what was there.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << image;
  out.close();
  if (!out) return "cannot write the state to " + path + " for fsck.fat\n";
  std::string findings = fsck_findings(path);
  auto erase_lines = [&](const std::string& start, int lines) {
    for (size_t at; (at = findings.find(start)) != std::string::npos;)
      for (int line = 0; line < lines; ++line) findings.erase(at, findings.find('\n', at) + 1 - at);
  };
  erase_lines("Reclaimed ", 1);
  if (copies_may_differ) erase_lines("FATs differ but appear to be intact.", 2);
  std::string kept;
  std::istringstream lines(findings);
  for (std::string line; std::getline(lines, line);) {
    unsigned cluster = 0;
    if (std::sscanf(line.c_str(), "Cluster %u out of range", &cluster) == 1 &&
        reached.count(cluster + 2) == 0)
      continue;
    kept += line + "\n";
  }
  return kept;
}

std::string walk_problems(const Fat12Walk& walk, const AllowedFiles& allowed) {
  std::string problems = walk.problems;
  for (const WalkedFile& file : walk.files) {
    const auto found = allowed.find(upper_case(file.path));
    if (found == allowed.end()) {
      problems += file.path + ": listed, and never written\n";
      continue;
    }
    bool known = false;
    for (const std::string& contents : found->second) known = known || contents == file.bytes;
    if (!known)
      problems += file.path + ": " + std::to_string(file.bytes.size()) + " bytes never written\n";
  }
  return problems;
}

}  // namespace

size_t for_each_crash_state(
    const MediumLog& log, unsigned seed, int samples_per_interval,
    const std::function<void(const std::string& image, const std::string& how)>& check) {
  std::unordered_set<size_t> seen;  // by hash: thousands of whole images would not fit
  auto visit = [&](const std::string& image, const std::string& how) {
    if (seen.insert(std::hash<std::string>{}(image)).second) check(image, how);
  };
  std::mt19937 random(seed);
  std::string durable = log.start;  // all writes before the interval
  size_t first = 0;
  for (int interval = 0; first <= log.events.size(); ++interval) {
    size_t end = first;
    while (end < log.events.size() && !log.events[end].flush) ++end;
    const std::string where = "interval " + std::to_string(interval);
    // Every prefix of the writes, in the order made.
    std::string image = durable;
    visit(image, where + ", none of its writes");
    for (size_t i = first; i < end; ++i) {
      apply(log.events[i], &image);
      visit(image, where + ", its writes up to " + std::to_string(i - first + 1));
    }
    // Each sector written: as before the interval, or as any of its writes left it.
    std::map<uint64_t, std::vector<std::string>> versions;
    for (size_t i = first; i < end; ++i) {
      const MediumEvent& write = log.events[i];
      for (size_t at = 0; at < write.bytes.size(); at += sector) {
        std::vector<std::string>& of_sector = versions[write.offset + at];
        if (of_sector.empty()) of_sector.push_back(durable.substr(write.offset + at, sector));
        of_sector.push_back(write.bytes.substr(at, sector));
      }
    }
    for (int sample = 0; sample < samples_per_interval && !versions.empty(); ++sample) {
      std::string mixed = durable;
      for (const auto& [offset, of_sector] : versions)
        mixed.replace(
            offset, sector,
            of_sector[std::uniform_int_distribution<size_t>(0, of_sector.size() - 1)(random)]);
      visit(mixed, where + ", sample " + std::to_string(sample) + " of its sectors in any order");
    }
    durable = image;
    if (end == log.events.size()) break;
    first = end + 1;
  }
  return seen.size();
}

AllowedFiles cd_files(const std::string& cd_directory) {
  const fs::path source = fs::path(cd_directory) / "WORKSHOP" / "VORKA";
  AllowedFiles files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source))
    if (entry.is_regular_file())
      files["::/" + upper_case(fs::relative(entry.path(), source).string())] = {
          media_fixtures::read_host_file(entry.path().string())};
  return files;
}

std::string crash_state_problems(const std::string& image, const AllowedFiles& allowed) {
  const bool differ = fat_copies_differ(image);
  const Fat12Walk first = walk_fat12(image, false);
  std::string problems =
      walk_problems(first, allowed) + fsck_beyond_lost_clusters(image, differ, first.reached);
  // Either copy may be the one a repair or another system trusts.
  if (differ) {
    const Fat12Walk second = walk_fat12(image, true);
    problems += walk_problems(second, allowed) +
                fsck_beyond_lost_clusters(with_one_table(image, true), false, second.reached);
  }
  return problems;
}

}  // namespace test_support
