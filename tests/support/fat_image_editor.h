#pragma once
// Damage made to order on a FAT12 image, byte by byte, as a faulty program or
// a crash would leave it: allocation table entries, directory entries,
// extra entries pointing anywhere.
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class FatImageEditor {
 public:
  // The image's bytes, held until save().
  explicit FatImageEditor(const std::string& image);
  void save() const;

  // Table entry of `cluster`: in both copies, or in copy `copy` (from 0) alone.
  uint16_t fat(uint16_t cluster) const;
  void set_fat(uint16_t cluster, uint16_t value);
  void set_fat_in_copy(int copy, uint16_t cluster, uint16_t value);

  // The clusters of the entry at `path` ("DIR/FILE.TXT", as stored, upper
  // case), from its first cluster to the end of its chain.
  std::vector<uint16_t> chain(const std::string& path) const;
  uint16_t first_cluster(const std::string& path) const;
  void set_first_cluster(const std::string& path, uint16_t cluster);
  void set_size(const std::string& path, uint32_t size);
  // The entry at `path` made the end of its directory (a first byte of 0),
  // leaving the entries after it where they are.
  void end_directory_at(const std::string& path);
  // A new entry in the directory `directory` ("" for the root), in its first
  // free slot.
  void add_entry(const std::string& directory, const std::string& name, bool is_directory,
                 uint16_t cluster, uint32_t size);

  uint32_t cluster_count() const { return cluster_count_; }
  uint32_t cluster_bytes() const { return cluster_bytes_; }

 private:
  // Where the directory `path` keeps its entries: (offset, bytes) runs.
  std::vector<std::pair<size_t, size_t>> directory_runs(const std::string& path) const;
  size_t entry_offset(const std::string& path) const;  // fails the test when missing

  std::string path_;
  std::string bytes_;
  size_t fat_start_ = 0, fat_bytes_ = 0, fat_count_ = 0;
  size_t root_start_ = 0, root_bytes_ = 0, data_start_ = 0;
  uint32_t cluster_bytes_ = 0, cluster_count_ = 0;
};

// A sound 1.44 MB image with the directories L0\L1\...\L(depth-1), each
// inside the one before, and, when `cross_linked`, in each Lk an entry Xk+1
// that points at L(k+1)'s cluster: every directory below L0 is then reached
// twice as often as its parent.
void make_nested_directories_image(const std::string& image, int depth, bool cross_linked);

}  // namespace test_support
