#pragma once
// Where the parts of a FAT12 diskette lie, read from its boot sector, and its
// table's 12-bit entries: for the benchmark's own tools, which share no code
// with the builder they measure.
#include <cstdint>

namespace bench {

struct Fat12Layout {
  static constexpr uint32_t sector_bytes = 512;
  uint32_t sectors_per_cluster = 0;
  uint32_t fat_start = 0, fat_count = 0, fat_sectors = 0;  // in sectors
  uint32_t root_start = 0, root_entries = 0;
  uint32_t data_start = 0, total_sectors = 0, cluster_count = 0;

  uint32_t cluster_bytes() const { return sectors_per_cluster * sector_bytes; }
  uint64_t cluster_offset(uint16_t cluster) const {
    return (data_start + uint64_t{cluster - 2u} * sectors_per_cluster) * sector_bytes;
  }
};

// False unless the 512 bytes at `boot` describe a FAT12 volume of 512-byte
// sectors.
inline bool read_fat12_layout(const uint8_t* boot, Fat12Layout* layout) {
  auto get16 = [&](int at) { return static_cast<uint32_t>(boot[at] | boot[at + 1] << 8); };
  if (get16(11) != Fat12Layout::sector_bytes || boot[13] == 0 || boot[16] == 0) return false;
  layout->sectors_per_cluster = boot[13];
  layout->fat_start = get16(14);
  layout->fat_count = boot[16];
  layout->root_entries = get16(17);
  layout->total_sectors = get16(19) != 0 ? get16(19) : get16(32) | get16(34) << 16;
  layout->fat_sectors = get16(22);
  layout->root_start = layout->fat_start + layout->fat_count * layout->fat_sectors;
  layout->data_start = layout->root_start + (layout->root_entries * 32 + 511) / 512;
  if (layout->fat_sectors == 0 || layout->data_start >= layout->total_sectors) return false;
  layout->cluster_count =
      (layout->total_sectors - layout->data_start) / layout->sectors_per_cluster;
  return layout->cluster_count < 4085 &&
         ((layout->cluster_count + 2) * 3 + 1) / 2 <= layout->fat_sectors * 512;
}

inline uint16_t fat12_entry(const uint8_t* fat, uint16_t cluster) {
  const uint16_t pair =
      static_cast<uint16_t>(fat[cluster + cluster / 2] | fat[cluster + cluster / 2 + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

inline void set_fat12_entry(uint8_t* fat, uint16_t cluster, uint16_t value) {
  uint8_t* at = fat + cluster + cluster / 2;
  if (cluster & 1) {
    at[0] = static_cast<uint8_t>((at[0] & 0x0F) | (value << 4));
    at[1] = static_cast<uint8_t>(value >> 4);
  } else {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>((at[1] & 0xF0) | ((value >> 8) & 0x0F));
  }
}

}  // namespace bench
