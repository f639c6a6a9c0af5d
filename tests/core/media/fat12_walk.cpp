/*
 * Reads a FAT12 image held in a string straight from its bytes. Layout turns boot sector fields
 * into byte offsets; Walker then descends recursively from the root directory, follows each chain
 * through the chosen table and collects files, findings and claimed clusters in one result. The
 * set of claimed clusters is shared by the whole walk, which is how loops and shared clusters show
 * up. The two functions at the end compare or overwrite whole table copies using the same offsets.
 */
#include "core/media/fat12_walk.h"

#include <cstdint>
#include <set>

namespace test_support {

namespace {

constexpr size_t sector = 512;

// Little-endian. The cast to uint8_t keeps a byte of 0x80 or more from sign-extending: bytes 40 0B
// give 0x0B40, 2880.
uint32_t get16(const std::string& image, size_t at) {
  return uint32_t{uint8_t(image[at])} | uint32_t{uint8_t(image[at + 1])} << 8;
}
uint32_t get32(const std::string& image, size_t at) {
  return get16(image, at) | get16(image, at + 2) << 16;
}

struct Layout {
  size_t fat_start, fat_bytes, fat_count, root_start, root_entries, data_start, cluster_bytes;
  uint32_t clusters;
  explicit Layout(const std::string& image) {
    fat_start = get16(image, 14) * sector;
    fat_count = uint8_t(image[16]);
    fat_bytes = get16(image, 22) * sector;
    root_start = fat_start + fat_count * fat_bytes;
    root_entries = get16(image, 17);
    // The root directory is rounded up to whole sectors. With one reserved sector, two tables of 9
    // sectors and 224 entries, the root starts at 9728, takes 7168 bytes, and data starts at
    // 16896.
    data_start = root_start + (root_entries * 32 + sector - 1) / sector * sector;
    cluster_bytes = uint8_t(image[13]) * sector;
    uint32_t total = get16(image, 19);
    // A zero 16-bit sector count means the count is in the 32-bit field.
    if (total == 0) total = get32(image, 32);
    clusters = static_cast<uint32_t>((total * sector - data_start) / cluster_bytes);
  }
};

class Walker {
 public:
  Walker(const std::string& image, bool second_table)
      : image_(image),
        layout_(image),
        table_(layout_.fat_start + (second_table ? layout_.fat_bytes : 0)) {}

  Fat12Walk walk() {
    directory("::/", 0, 0);
    // Clusters claimed before a chain broke off are included.
    result_.reached = claimed_;
    return result_;
  }

 private:
  // Entries are 12 bits, so two share three bytes. Cluster 4 reads the pair at offset 6 and keeps
  // the low 12 bits; cluster 5 reads at offset 7 and keeps the high 12.
  uint32_t next(uint32_t cluster) const {
    const uint32_t pair = get16(image_, table_ + cluster + cluster / 2);
    return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
  }
  void problem(const std::string& what) { result_.problems += what + "\n"; }

  // The chain from `first`, each cluster claimed; empty after a finding.
  std::vector<uint32_t> chain(const std::string& what, uint32_t first) {
    std::vector<uint32_t> clusters;
    for (uint32_t cluster = first;;) {
      // Data clusters are numbered from 2, so 2847 clusters make 2 to 2848 valid.
      if (cluster < 2 || cluster >= layout_.clusters + 2) {
        problem(what + ": chain leaves the volume at " + std::to_string(cluster));
        return {};
      }
      // A failed insert also ends the loop, so a circular chain cannot run forever.
      if (!claimed_.insert(cluster).second) {
        problem(what + ": cluster " + std::to_string(cluster) + " in two chains, or a loop");
        return {};
      }
      clusters.push_back(cluster);
      const uint32_t following = next(cluster);
      // 0xFF8 to 0xFFF end a chain; 0xFF0 to 0xFF7, tested next, are not data clusters.
      if (following >= 0xFF8) return clusters;
      if (following == 0 || following >= 0xFF0) {
        problem(what + ": chain runs into " + (following == 0 ? "a free" : "a reserved") +
                " cluster");
        return {};
      }
      cluster = following;
    }
  }

  std::string cluster_bytes(const std::vector<uint32_t>& clusters) const {
    std::string bytes;
    for (uint32_t cluster : clusters)
      bytes += image_.substr(layout_.data_start + (cluster - 2) * layout_.cluster_bytes,
                             layout_.cluster_bytes);
    return bytes;
  }

  static std::string name_of(const std::string& entry) {
    std::string base = entry.substr(0, 8), extension = entry.substr(8, 3);
    // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, erasing it all.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    // A name that really begins with 0xE5 is stored with 0x05, because 0xE5 marks a deleted entry.
    if (!base.empty() && uint8_t(base[0]) == 0x05) base[0] = char(0xE5);
    return extension.empty() ? base : base + "." + extension;
  }

  void directory(const std::string& path, uint32_t first, int depth) {
    std::string entries;
    // Cluster 0 stands for the root, which lies in its own fixed area and has no chain.
    if (first == 0) {
      entries = image_.substr(layout_.root_start, layout_.root_entries * 32);
    } else {
      const std::vector<uint32_t> clusters = chain(path, first);
      if (clusters.empty()) return;
      entries = cluster_bytes(clusters);
    }
    if (depth > 32) return problem(path + ": too deep");
    for (size_t at = 0; at + 32 <= entries.size(); at += 32) {
      const std::string entry = entries.substr(at, 32);
      if (entry[0] == 0) break;
      const uint8_t attributes = uint8_t(entry[11]);
      // Skipping the dot entries keeps the recursion from turning back to the directory itself or
      // its parent.
      if (uint8_t(entry[0]) == 0xE5 || entry[0] == '.' || (attributes & 0x08)) continue;
      const std::string name = path + name_of(entry);
      const uint32_t start = get16(entry, 26), size = get32(entry, 28);
      if (attributes & 0x10) {
        if (start == 0)
          problem(name + ": a directory without clusters");
        else
          directory(name + "/", start, depth + 1);
        continue;
      }
      WalkedFile file{name, ""};
      if (start != 0) {
        const std::vector<uint32_t> clusters = chain(name, start);
        if (clusters.empty()) continue;
        // The size must end inside the last cluster: with 512-byte clusters, three fit 1025 to
        // 1536 bytes. The file is still recorded after a mismatch.
        if (clusters.size() * layout_.cluster_bytes < size ||
            (clusters.size() - 1) * layout_.cluster_bytes >= size)
          problem(name + ": " + std::to_string(size) + " bytes in " +
                  std::to_string(clusters.size()) + " clusters");
        file.bytes = cluster_bytes(clusters).substr(0, size);
      } else if (size != 0) {
        problem(name + ": " + std::to_string(size) + " bytes and no cluster");
      }
      result_.files.push_back(file);
    }
  }

  const std::string& image_;
  // Must stay declared before table_, whose initializer reads it.
  Layout layout_;
  size_t table_;
  std::set<uint32_t> claimed_;
  Fat12Walk result_;
};

}  // namespace

Fat12Walk walk_fat12(const std::string& image, bool second_table) {
  return Walker(image, second_table).walk();
}

bool fat_copies_differ(const std::string& image) {
  const Layout layout(image);
  // With a single table the loop never runs and the answer is false.
  for (size_t copy = 1; copy < layout.fat_count; ++copy)
    if (image.compare(layout.fat_start + copy * layout.fat_bytes, layout.fat_bytes, image,
                      layout.fat_start, layout.fat_bytes) != 0)
      return true;
  return false;
}

std::string with_one_table(const std::string& image, bool second) {
  const Layout layout(image);
  std::string result = image;
  const std::string table =
      image.substr(layout.fat_start + (second ? layout.fat_bytes : 0), layout.fat_bytes);
  for (size_t copy = 0; copy < layout.fat_count; ++copy)
    result.replace(layout.fat_start + copy * layout.fat_bytes, layout.fat_bytes, table);
  return result;
}

}  // namespace test_support
