/*
 * Checks a FAT12 diskette for damage and lost clusters, only reading it. The sectors before the
 * data area are loaded first; then the allocation tables are checked, and the directory tree is
 * walked from the root, each entry claiming the clusters of its chain. The first damage found ends
 * the walk, because the later steps count on links that stay on the diskette and on clusters with
 * one owner. Lost clusters are counted only when no damage was found.
 */
#include "platform/host/media/fat12_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/media/consecutive_runs.h"
#include "platform/host/media/fat12_layout.h"
#include "platform/host/media/fat12_table.h"
#include "platform/host/media/little_endian.h"

namespace host {

namespace {

constexpr uint16_t bad_cluster = Fat12Table::bad_cluster;
constexpr uint32_t nobody = UINT32_MAX;

std::string bytes_text(uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Good for one run(): the claims are not cleared, so a second run would find the clusters of the
// first already taken.
class Checker {
 public:
  // Members are initialised in the order of their declaration, so system_area_ must stay declared
  // before table_, which is built from its first copy of the table. owner_ has two extra places
  // because cluster numbers start at 2 and index it directly.
  Checker(FloppyImage& image, const Fat12Layout& layout, std::vector<uint8_t> system_area)
      : image_(image),
        layout_(layout),
        system_area_(std::move(system_area)),
        table_(std::vector<uint8_t>(
                   system_area_.begin() + layout.fat_start * sector_bytes,
                   system_area_.begin() + (layout.fat_start + layout.fat_sectors) * sector_bytes),
               layout.cluster_count),
        owner_(layout.cluster_count + 2, nobody) {}

  void run(Fat12Findings* findings);

 private:
  // A directory to read: its path and the clusters its chain was claimed with.
  struct Directory {
    std::string path;  // "" for the root
    std::vector<uint16_t> clusters;
  };
  std::string tables_damage() const;
  // Claims the chain of the entry at `path` for it; the damage found, or "".
  std::string claim(const std::string& path, bool directory, uint16_t first, uint32_t size,
                    std::vector<uint16_t>* clusters);
  // The entries of `directory`: read once, a run of contiguous clusters at a time.
  FsError read(const Directory& directory, std::vector<uint8_t>* entries) const;

  FloppyImage& image_;
  Fat12Layout layout_;
  std::vector<uint8_t> system_area_;
  Fat12Table table_;
  std::vector<uint32_t> owner_;  // for each cluster, the entry whose chain has it
  std::vector<std::string> paths_;
  std::vector<bool> directories_;
};

std::string Checker::tables_damage() const {
  const uint8_t* first = system_area_.data() + layout_.fat_start * sector_bytes;
  for (uint32_t copy = 1; copy < layout_.fat_count; ++copy)
    if (std::memcmp(first, first + copy * layout_.fat_sectors * sector_bytes,
                    layout_.table_bytes()) != 0)
      return "the two copies of the allocation table differ";
  // Free clusters, bad marks and end marks pass. After this loop a link that is none of these
  // leads into the data area, which lets claim() follow it and index owner_ without a check of its
  // own.
  for (uint32_t cluster = 2; cluster < layout_.cluster_count + 2; ++cluster) {
    const uint16_t next = table_.get(static_cast<uint16_t>(cluster));
    if (next != 0 && next < bad_cluster && !table_.in_data_area(next))
      return "the allocation table links cluster " + std::to_string(cluster) + " to " +
             std::to_string(next) + ", past the end of the diskette";
  }
  return "";
}

std::string Checker::claim(const std::string& path, bool directory, uint16_t first, uint32_t size,
                           std::vector<uint16_t>* clusters) {
  // The entry's id is its index in paths_ and directories_, so both must grow together, even for
  // an entry that then claims nothing.
  const uint32_t id = static_cast<uint32_t>(paths_.size());
  paths_.push_back(path);
  directories_.push_back(directory);
  if (first == 0) {
    if (directory) return path + ": a directory without a cluster";
    return size == 0 ? "" : path + ": " + bytes_text(size) + " without a cluster";
  }
  if (!table_.in_data_area(first))
    return path + ": its first cluster lies past the end of the diskette";
  for (uint16_t cluster = first;;) {
    // Each pass claims a cluster nobody had or returns, so even a looping chain ends the walk.
    if (owner_[cluster] == id) return path + ": its chain of clusters loops";
    if (owner_[cluster] != nobody) {
      const uint32_t other = owner_[cluster];
      // Claiming comes before a directory is queued for reading, so one linked from two places is
      // reported here and never read twice; a cycle of directories cannot keep run() going.
      if (directory && directories_[other] && cluster == first)
        return path + ": the directory " + paths_[other] + " reached a second time";
      return path + " shares clusters with " + paths_[other];
    }
    const uint16_t next = table_.get(cluster);
    if (next == 0)
      return path + ": cluster " + std::to_string(cluster) + " of its chain is marked free";
    if (next == bad_cluster) return path + ": its chain runs into a cluster marked bad";
    owner_[cluster] = id;
    clusters->push_back(cluster);
    if (next >= Fat12Table::first_end_of_chain) break;
    cluster = next;  // in the data area: the table was checked
  }
  if (directory) return "";
  const uint64_t chain_bytes = uint64_t{clusters->size()} * layout_.cluster_bytes();
  if (size > chain_bytes)
    return path + ": " + bytes_text(size) + ", more than its chain of clusters holds (" +
           bytes_text(chain_bytes) + ")";
  // A whole cluster to spare is too much. With clusters of 1024 bytes, a file of 1500 may have two
  // (2048 - 1500 = 548 left over) but not three (1572 left over). An empty file that has a cluster
  // fails here too.
  if (chain_bytes - size >= layout_.cluster_bytes())
    return path + ": its chain of clusters (" + bytes_text(chain_bytes) + ") is longer than its " +
           bytes_text(size) + " need";
  return "";
}

FsError Checker::read(const Directory& directory, std::vector<uint8_t>* entries) const {
  if (directory.path.empty()) {
    const auto root = system_area_.begin() + layout_.root_start * sector_bytes;
    entries->assign(root, root + layout_.root_entries * entry_bytes);
    return FsError::none;
  }
  const std::vector<uint16_t>& clusters = directory.clusters;
  entries->resize(clusters.size() * layout_.cluster_bytes());
  // Clusters 5, 6, 9 take two reads: 5 and 6 together, then 9 into the place of the third cluster.
  for (size_t at = 0, end; at < clusters.size(); at = end) {
    end = run_end(clusters, at);
    const size_t run = end - at;
    if (FsError error =
            image_.read_sectors(layout_.cluster_lba(clusters[at]),
                                static_cast<uint32_t>(run * layout_.sectors_per_cluster),
                                entries->data() + at * layout_.cluster_bytes());
        error != FsError::none)
      return error;
  }
  return FsError::none;
}

void Checker::run(Fat12Findings* findings) {
  findings->damage = tables_damage();
  // The empty path stands for the root, which has no chain to claim. Directories found later are
  // pushed here and the last one found is read first.
  std::vector<Directory> pending = {Directory{}};
  std::vector<uint8_t> entries;
  while (findings->damage.empty() && !pending.empty()) {
    const Directory directory = std::move(pending.back());
    pending.pop_back();
    if (FsError error = read(directory, &entries); error != FsError::none) {
      findings->error = error;
      return;
    }
    for (size_t at = 0; at < entries.size() && findings->damage.empty(); at += entry_bytes) {
      const uint8_t* raw = entries.data() + at;
      // Past the end too, as fsck.fat reads them: DOS lists none of those,
      // but a new entry in the end's place would bring the next one back.
      if (!is_listed_entry(raw)) continue;
      Directory found{directory.path + "\\" + entry_name(raw), {}};
      const bool is_directory = (raw[11] & attr_directory) != 0;
      findings->damage =
          claim(found.path, is_directory, get16(raw + 26), get32(raw + 28), &found.clusters);
      if (is_directory && !found.clusters.empty()) pending.push_back(std::move(found));
    }
  }
  // After damage the walk stopped early, and clusters it had not reached would be counted as lost.
  if (!findings->damage.empty()) return;
  for (uint32_t cluster = 2; cluster < layout_.cluster_count + 2; ++cluster) {
    const uint16_t next = table_.get(static_cast<uint16_t>(cluster));
    if (next != 0 && next != bad_cluster && owner_[cluster] == nobody) ++findings->lost_clusters;
  }
  findings->lost_bytes = uint64_t{findings->lost_clusters} * layout_.cluster_bytes();
}

}  // namespace

Fat12Findings check_fat12(FloppyImage& image) {
  Fat12Findings findings;
  uint8_t boot[sector_bytes];
  findings.error = image.read_sectors(0, 1, boot);
  if (findings.error != FsError::none) return findings;
  Fat12Layout layout;
  if (!parse_boot_sector(boot, image.geometry().total_sectors(), &layout)) {
    findings.error = FsError::corrupt;
    return findings;
  }
  // Holds the diskette from sector 0 up to the data area, so a sector number times sector_bytes is
  // an offset into it.
  std::vector<uint8_t> system_area(layout.system_bytes());
  std::copy_n(boot, sector_bytes, system_area.begin());
  findings.error = image.read_sectors(1, layout.data_start - 1, system_area.data() + sector_bytes);
  if (findings.error != FsError::none) return findings;
  Checker(image, layout, std::move(system_area)).run(&findings);
  return findings;
}

}  // namespace host
