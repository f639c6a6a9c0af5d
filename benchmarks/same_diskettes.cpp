// same-diskettes: whether two FAT12 images hold the same diskette byte for
// byte, but for when their directories were made. The date and time of a
// directory's entries (in its parent, and its own "." and "..") record when
// MD ran, which differs between any two runs; every other byte, the files'
// times among them, must be the same.
//
//   same-diskettes IMAGE IMAGE
//
// Exits 0 when they are the same, else 1 with the first difference.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fat12_layout.h"

namespace {

using bench::Fat12Layout;

constexpr uint32_t entry_bytes = 32;

struct Image {
  std::string path;
  std::vector<uint8_t> bytes;
  Fat12Layout layout;
};

bool load(const std::string& path, Image* image) {
  std::ifstream in(path, std::ios::binary);
  image->path = path;
  image->bytes.assign(std::istreambuf_iterator<char>(in), {});
  return image->bytes.size() >= Fat12Layout::sector_bytes &&
         bench::read_fat12_layout(image->bytes.data(), &image->layout) &&
         image->bytes.size() >= uint64_t{image->layout.total_sectors} * Fat12Layout::sector_bytes;
}

// Marks the date and time of every directory entry for a directory, walking
// the tree from the root.
class DirectoryTimes {
 public:
  DirectoryTimes(const Image& image, std::vector<bool>* ignored)
      : image_(image), ignored_(ignored) {
    const Fat12Layout& layout = image.layout;
    visit(uint64_t{layout.root_start} * Fat12Layout::sector_bytes, layout.root_entries);
  }

 private:
  // `count` entries from `offset`; false at the end of the directory.
  bool visit(uint64_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, offset += entry_bytes) {
      const uint8_t* entry = &image_.bytes[offset];
      if (entry[0] == 0x00) return false;
      if (entry[0] == 0xE5 || (entry[11] & 0x08) != 0 || (entry[11] & 0x10) == 0) continue;
      for (int at = 22; at < 26; ++at) (*ignored_)[offset + at] = true;
      if (entry[0] != '.') visit_chain(static_cast<uint16_t>(entry[26] | entry[27] << 8));
    }
    return true;
  }
  void visit_chain(uint16_t cluster) {
    const Fat12Layout& layout = image_.layout;
    const uint8_t* fat = &image_.bytes[uint64_t{layout.fat_start} * Fat12Layout::sector_bytes];
    while (cluster >= 2 && cluster < layout.cluster_count + 2 && seen_.insert(cluster).second) {
      if (!visit(layout.cluster_offset(cluster), layout.cluster_bytes() / entry_bytes)) return;
      cluster = bench::fat12_entry(fat, cluster);
    }
  }

  const Image& image_;
  std::vector<bool>* ignored_;
  std::set<uint16_t> seen_;  // against a chain that loops
};

std::string where(const Fat12Layout& layout, uint64_t offset) {
  const uint64_t sector = offset / Fat12Layout::sector_bytes;
  if (sector < layout.fat_start) return "the boot sector";
  if (sector < layout.root_start) return "the allocation table";
  if (sector < layout.data_start) return "the root directory";
  return "cluster " + std::to_string((sector - layout.data_start) / layout.sectors_per_cluster + 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same-diskettes IMAGE IMAGE\n");
    return 2;
  }
  Image images[2];
  for (int i = 0; i < 2; ++i)
    if (!load(argv[1 + i], &images[i])) {
      std::fprintf(stderr, "same-diskettes: %s is not a FAT12 diskette\n", argv[1 + i]);
      return 2;
    }
  if (images[0].bytes.size() != images[1].bytes.size()) {
    std::fprintf(stderr, "same-diskettes: %s and %s differ in size\n", argv[1], argv[2]);
    return 1;
  }
  std::vector<bool> ignored(images[0].bytes.size());
  for (const Image& image : images) DirectoryTimes marked(image, &ignored);
  for (size_t offset = 0; offset < ignored.size(); ++offset)
    if (!ignored[offset] && images[0].bytes[offset] != images[1].bytes[offset]) {
      std::fprintf(stderr, "same-diskettes: %s and %s differ at byte %zu, in %s\n", argv[1],
                   argv[2], offset, where(images[0].layout, offset).c_str());
      return 1;
    }
  return 0;
}
