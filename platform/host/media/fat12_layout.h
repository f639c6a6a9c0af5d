#pragma once
// Where the parts of a FAT12 volume lie, as its boot sector describes them.
#include <cstdint>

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

// False unless the parameter block of `boot` describes a FAT12 volume within
// `medium_sectors`.
bool parse_boot_sector(const uint8_t* boot, uint32_t medium_sectors, Fat12Layout* layout);

}  // namespace host
