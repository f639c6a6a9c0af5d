/*
 * Turns a boot sector's raw bytes into sector positions, and a directory entry's padded name field
 * into text. parse_boot_sector() checks the parameters first, then lays the areas end to end:
 * reserved sectors, table copies, root directory, data. It fills in the layout before its last
 * checks, so the result counts only when it returns true.
 */
#include "platform/host/media/fat12_layout.h"

#include "platform/host/media/little_endian.h"

namespace host {

namespace {

constexpr uint32_t max_fat12_clusters = 4084;

// The field without the spaces that pad it.
std::string trimmed(const uint8_t* field, size_t length) {
  while (length > 0 && field[length - 1] == ' ') --length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

}  // namespace

std::string entry_name(const uint8_t* raw) {
  std::string name = trimmed(raw, 8);
  if (!name.empty() && static_cast<uint8_t>(name[0]) == entry_leading_e5)
    name[0] = static_cast<char>(entry_deleted);
  const std::string extension = trimmed(raw + 8, 3);
  return extension.empty() ? name : name + "." + extension;
}

bool parse_boot_sector(const uint8_t* boot, uint32_t medium_sectors, Fat12Layout* layout) {
  const uint32_t bytes_per_sector = get16(boot + 11);
  const uint32_t sectors_per_cluster = boot[13];
  const uint32_t reserved_sectors = get16(boot + 14);
  const uint32_t fat_count = boot[16];
  const uint32_t root_entries = get16(boot + 17);
  const uint32_t fat_sectors = get16(boot + 22);
  uint32_t total_sectors = get16(boot + 19);
  if (total_sectors == 0) total_sectors = get32(boot + 32);

  if (bytes_per_sector != sector_bytes) return false;
  // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is 4.
  if (sectors_per_cluster == 0 || (sectors_per_cluster & (sectors_per_cluster - 1)) != 0)
    return false;
  if (reserved_sectors < 1 || fat_count < 1 || fat_count > 2) return false;
  if (root_entries == 0 || fat_sectors == 0 || total_sectors > medium_sectors) return false;

  layout->sectors_per_cluster = sectors_per_cluster;
  layout->fat_start = reserved_sectors;
  layout->fat_count = fat_count;
  layout->fat_sectors = fat_sectors;
  layout->root_start = reserved_sectors + fat_count * fat_sectors;
  layout->root_entries = root_entries;
  layout->root_sectors = (root_entries * entry_bytes + sector_bytes - 1) / sector_bytes;
  layout->data_start = layout->root_start + layout->root_sectors;
  // Also keeps the unsigned subtraction below from wrapping.
  if (layout->data_start >= total_sectors) return false;
  layout->cluster_count = (total_sectors - layout->data_start) / sectors_per_cluster;
  if (layout->cluster_count == 0 || layout->cluster_count > max_fat12_clusters) return false;
  // Each cluster needs an entry in the table, or Fat12Table would read past its bytes: 2847
  // clusters take (2849 * 3 + 1) / 2 = 4274.
  return layout->table_bytes() <= fat_sectors * sector_bytes;
}

}  // namespace host
