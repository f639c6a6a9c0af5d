/*
 * Loads a whole FAT12 image into memory, takes its layout from the boot sector and patches table
 * and directory bytes there; the file changes only at save(). Paths are resolved by mutual
 * recursion: entry_offset() scans the parent directory's runs, directory_runs() gets them from
 * chain(), and chain() starts at first_cluster(), which needs entry_offset() for the shorter path,
 * until the root ends it. Each edit therefore affects the lookups that follow it.
 */
#include "support/fat_image_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "support/fat_image_tools.h"
#include "support/run_command.h"

namespace test_support {

namespace {

// The casts to uint8_t prevent sign extension where char is signed: the bytes FF 0F must read as
// 0x0FFF.
uint16_t get16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}
void put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The 11-byte name field of `name` ("NAME.EXT").
std::string name_field(const std::string& name) {
  const size_t dot = name.find('.');
  // Without a dot, the npos length takes the whole name. Short parts are padded with blanks and
  // long ones cut: "BIG.C" becomes BIG, five blanks, C, two blanks.
  std::string field = name.substr(0, dot);
  field.resize(8, ' ');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  extension.resize(3, ' ');
  return field + extension;
}

}  // namespace

FatImageEditor::FatImageEditor(const std::string& image) : path_(image) {
  std::ifstream in(image, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), {});
  const size_t sector = get16(bytes_, 11);
  cluster_bytes_ = static_cast<uint32_t>(static_cast<uint8_t>(bytes_[13]) * sector);
  fat_start_ = get16(bytes_, 14) * sector;
  fat_count_ = static_cast<uint8_t>(bytes_[16]);
  fat_bytes_ = get16(bytes_, 22) * sector;
  root_start_ = fat_start_ + fat_count_ * fat_bytes_;
  root_bytes_ = get16(bytes_, 17) * 32u;
  // The data area starts on a sector boundary, so the root is rounded up: 640 bytes in sectors of
  // 512 take 1024.
  data_start_ = root_start_ + (root_bytes_ + sector - 1) / sector * sector;
  cluster_count_ =
      static_cast<uint32_t>((get16(bytes_, 19) * sector - data_start_) / cluster_bytes_);
}

void FatImageEditor::save() const { std::ofstream(path_, std::ios::binary) << bytes_; }

uint16_t FatImageEditor::fat(uint16_t cluster) const {
  // Two 12-bit entries share three bytes: cluster 4 takes the low 12 bits of the pair at offset 6,
  // cluster 5 the high 12 bits of the pair at 7.
  const uint16_t pair = get16(bytes_, fat_start_ + cluster * 3 / 2);
  return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

void FatImageEditor::set_fat_in_copy(int copy, uint16_t cluster, uint16_t value) {
  const size_t at = fat_start_ + copy * fat_bytes_ + cluster * 3 / 2;
  const uint16_t pair = get16(bytes_, at);
  // The half byte belonging to the neighbouring entry is kept. The value must not exceed 0xFFF, or
  // an even cluster's entry would spill into its neighbour.
  put16(bytes_, at,
        cluster % 2 == 0 ? static_cast<uint16_t>((pair & 0xF000) | value)
                         : static_cast<uint16_t>((pair & 0x000F) | value << 4));
}

void FatImageEditor::set_fat(uint16_t cluster, uint16_t value) {
  for (size_t copy = 0; copy < fat_count_; ++copy)
    set_fat_in_copy(static_cast<int>(copy), cluster, value);
}

std::vector<uint16_t> FatImageEditor::chain(const std::string& path) const {
  std::vector<uint16_t> clusters;
  // Free, reserved and end-of-chain values stop the walk. The size test ends a chain that loops,
  // after cluster_count_ + 1 clusters.
  for (uint16_t cluster = first_cluster(path);
       cluster >= 2 && cluster < 0xFF0 && clusters.size() <= cluster_count_; cluster = fat(cluster))
    clusters.push_back(cluster);
  return clusters;
}

std::vector<std::pair<size_t, size_t>> FatImageEditor::directory_runs(
    const std::string& path) const {
  if (path.empty()) return {{root_start_, root_bytes_}};
  std::vector<std::pair<size_t, size_t>> runs;
  // Cluster numbers start at 2, which is the first cluster of the data area.
  for (uint16_t cluster : chain(path))
    runs.emplace_back(data_start_ + (cluster - 2u) * cluster_bytes_, cluster_bytes_);
  return runs;
}

size_t FatImageEditor::entry_offset(const std::string& path) const {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string field = name_field(path.substr(slash + 1));
  // The scan does not stop at a first byte of 0, so entries behind one cut off by
  // end_directory_at() are still found; the cut entry itself no longer matches its name.
  for (const auto& [start, length] : directory_runs(directory))
    for (size_t entry = start; entry < start + length; entry += 32)
      if (bytes_.compare(entry, 11, field) == 0) return entry;
  ADD_FAILURE() << "no entry " << path << " on " << path_;
  return 0;
}

uint16_t FatImageEditor::first_cluster(const std::string& path) const {
  return get16(bytes_, entry_offset(path) + 26);
}

void FatImageEditor::set_first_cluster(const std::string& path, uint16_t cluster) {
  put16(bytes_, entry_offset(path) + 26, cluster);
}

void FatImageEditor::set_size(const std::string& path, uint32_t size) {
  const size_t at = entry_offset(path) + 28;
  put16(bytes_, at, static_cast<uint16_t>(size));
  put16(bytes_, at + 2, static_cast<uint16_t>(size >> 16));
}

void FatImageEditor::end_directory_at(const std::string& path) {
  bytes_[entry_offset(path)] = '\0';
}

void FatImageEditor::add_entry(const std::string& directory, const std::string& name,
                               bool is_directory, uint16_t cluster, uint32_t size) {
  for (const auto& [start, length] : directory_runs(directory))
    for (size_t entry = start; entry < start + length; entry += 32) {
      const uint8_t first = static_cast<uint8_t>(bytes_[entry]);
      if (first != 0 && first != 0xE5) continue;
      // Clears what a deleted entry left in the slot, so that no old times or attributes survive
      // in the new one.
      bytes_.replace(entry, 32, std::string(32, '\0'));
      bytes_.replace(entry, 11, name_field(name));
      bytes_[entry + 11] = is_directory ? 0x10 : 0x20;
      put16(bytes_, entry + 26, cluster);
      put16(bytes_, entry + 28, static_cast<uint16_t>(size));
      put16(bytes_, entry + 30, static_cast<uint16_t>(size >> 16));
      return;
    }
  ADD_FAILURE() << "no free entry in " << directory;
}

void make_nested_directories_image(const std::string& image, int depth, bool cross_linked) {
  ASSERT_TRUE(make_fat_image(image, 1440));
  std::string directories, path;
  // Parents come before their children, so one mmd call can make them all: depth 2 gives " ::/L0
  // ::/L0/L1".
  for (int level = 0; level < depth; ++level) {
    path += (level == 0 ? "" : "/") + std::string("L") + std::to_string(level);
    directories += " ::/" + path;
  }
  ASSERT_EQ(run_mtools("mmd -i " + shell_quote(image) + directories), 0);
  if (!cross_linked) return;
  // The editor reads the file when constructed, so this must come after mmd has written the
  // directories.
  FatImageEditor editor(image);
  path = "L0";
  // X1 in L0 shares L1's cluster and X2 in L1 shares L2's, so a walk reaches L1 twice and L2 four
  // times.
  for (int level = 1; level < depth; ++level) {
    const std::string inner = path + "/L" + std::to_string(level);
    editor.add_entry(path, "X" + std::to_string(level), true, editor.first_cluster(inner), 0);
    path = inner;
  }
  editor.save();
}

}  // namespace test_support
