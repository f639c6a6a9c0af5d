#include "platform/host/web/blank_diskette.h"

#include <algorithm>
#include <cstring>

#include "platform/host/media/little_endian.h"

namespace host {

namespace {

constexpr size_t sector_bytes = 512;

// What DOS's FORMAT writes into the boot sector of each standard size.
struct Layout {
  uint32_t kb;
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint16_t sectors_per_fat;
  uint8_t media;
  uint16_t sectors_per_track;
  uint16_t heads;
};

constexpr Layout layouts[] = {
    {160, 1, 64, 1, 0xFE, 8, 1},     {180, 1, 64, 2, 0xFC, 9, 1},
    {320, 2, 112, 1, 0xFF, 8, 2},    {360, 2, 112, 2, 0xFD, 9, 2},
    {720, 2, 112, 3, 0xF9, 9, 2},    {1200, 1, 224, 7, 0xF9, 15, 2},
    {1440, 1, 224, 9, 0xF0, 18, 2},  {2880, 2, 240, 9, 0xF0, 36, 2},
};

// `text` upper-cased into a blank-padded field of `width`.
void put_text(uint8_t* at, std::string_view text, size_t width) {
  std::memset(at, ' ', width);
  for (size_t i = 0; i < width && i < text.size(); ++i) {
    const char c = text[i];
    at[i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
}

}  // namespace

std::vector<uint8_t> blank_diskette(uint32_t kb, std::string_view label, uint32_t serial) {
  const Layout* layout = std::find_if(std::begin(layouts), std::end(layouts),
                                      [kb](const Layout& each) { return each.kb == kb; });
  if (layout == std::end(layouts)) return {};
  std::vector<uint8_t> image(size_t{kb} * 1024);
  const uint16_t total_sectors = static_cast<uint16_t>(image.size() / sector_bytes);

  uint8_t* boot = image.data();
  const uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(boot, jump, sizeof jump);
  put_text(boot + 3, "VORKABLD", 8);
  put16(boot + 11, sector_bytes);
  boot[13] = layout->sectors_per_cluster;
  put16(boot + 14, 1);  // reserved sectors: the boot sector
  boot[16] = 2;         // copies of the FAT
  put16(boot + 17, layout->root_entries);
  put16(boot + 19, total_sectors);
  boot[21] = layout->media;
  put16(boot + 22, layout->sectors_per_fat);
  put16(boot + 24, layout->sectors_per_track);
  put16(boot + 26, layout->heads);
  boot[38] = 0x29;  // the extended fields below are present
  put32(boot + 39, serial);
  put_text(boot + 43, label.empty() ? "NO NAME" : label, 11);
  put_text(boot + 54, "FAT12", 8);
  // Started from, the diskette hands the boot back to the BIOS (INT 18h).
  const uint8_t not_bootable[] = {0xCD, 0x18, 0xEB, 0xFE};
  std::memcpy(boot + 62, not_bootable, sizeof not_bootable);
  boot[510] = 0x55;
  boot[511] = 0xAA;

  for (int copy = 0; copy < 2; ++copy) {
    uint8_t* fat = image.data() + (1 + copy * layout->sectors_per_fat) * sector_bytes;
    fat[0] = layout->media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (!label.empty()) {
    uint8_t* root = image.data() + (1 + 2 * layout->sectors_per_fat) * sector_bytes;
    put_text(root, label, 11);
    root[11] = 0x08;  // the volume label
  }
  return image;
}

}  // namespace host
