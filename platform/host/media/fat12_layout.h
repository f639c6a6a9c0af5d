#pragma once
// Where the parts of a FAT12 volume lie, as its boot sector describes them,
// and what its directory entries hold.
#include <cstdint>
#include <string>

#include "platform/host/media/floppy_image.h"

namespace host {

struct Fat12Layout {
  uint32_t sectors_per_cluster = 0;
  uint32_t fat_start = 0;
  uint32_t fat_count = 0;
  uint32_t fat_sectors = 0;
  uint32_t root_start = 0;
  uint32_t root_entries = 0;
  uint32_t root_sectors = 0;
  uint32_t data_start = 0;
  uint32_t cluster_count = 0;

  uint32_t cluster_bytes() const { return sectors_per_cluster * sector_bytes; }
  uint32_t system_bytes() const { return data_start * sector_bytes; }
  uint32_t cluster_lba(uint16_t cluster) const {
    return data_start + (cluster - 2u) * sectors_per_cluster;
  }
  // The bytes of one table copy that hold entries: 12 bits for each data
  // cluster and for the two reserved entries in front.
  uint32_t table_bytes() const { return ((cluster_count + 2) * 3 + 1) / 2; }
};

// Directory entries: the 8.3 name in the first 11 bytes, then the attributes.
constexpr uint32_t entry_bytes = 32;
constexpr uint8_t attr_volume_label = 0x08;  // also set in every long-name entry (0Fh)
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t entry_end = 0x00;
constexpr uint8_t entry_deleted = 0xE5;
constexpr uint8_t entry_leading_e5 = 0x05;  // stands for a name's first byte E5h

// A file or directory DOS lists: not the end, a deleted entry, "." or "..",
// a volume label or a long-name entry.
inline bool is_listed_entry(const uint8_t* raw) {
  return raw[0] != entry_end && raw[0] != entry_deleted && raw[0] != '.' &&
         (raw[11] & attr_volume_label) == 0;
}

// The entry's name as stored, "NAME" or "NAME.EXT".
std::string entry_name(const uint8_t* raw);

// False unless the parameter block of `boot` describes a FAT12 volume within
// `medium_sectors`.
bool parse_boot_sector(const uint8_t* boot, uint32_t medium_sectors, Fat12Layout* layout);

}  // namespace host
