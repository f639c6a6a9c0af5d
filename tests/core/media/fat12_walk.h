#pragma once
// A FAT12 image walked as a careful reader would, with code of its own (not
// the machine's): every directory from the root, every chain through the
// first table, and what is wrong with them, beyond clusters nothing uses.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace test_support {

struct WalkedFile {
  std::string path;  // "::/DIR/FILE", as stored
  std::string bytes;
};

struct Fat12Walk {
  // What is wrong, one finding a line: a chain through a free or reserved
  // cluster or out of the volume, a loop, two chains sharing a cluster, a
  // size its chain cannot hold. Lost clusters are not findings.
  std::string problems;
  std::vector<WalkedFile> files;
  std::set<uint32_t> reached;  // the clusters of every chain walked
};

// `image`: the bytes of a whole FAT12 image; `second_table` walks through
// the second copy of the table instead of the first.
Fat12Walk walk_fat12(const std::string& image, bool second_table = false);

// Whether the image's table copies differ.
bool fat_copies_differ(const std::string& image);

// The image with its first table copied over the others, as a repair that
// trusts the first would leave it; with `second`, the second over the first.
std::string with_one_table(const std::string& image, bool second);

}  // namespace test_support
