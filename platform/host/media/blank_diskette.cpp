// The layouts are DOS's for each size; a boot sector that only hands over
// to the BIOS (INT 18h), as on any diskette that is not a system disk.
#include "platform/host/media/blank_diskette.h"

#include <cstring>
#include <ctime>
#include <random>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/host_files.h"
#include "platform/host/media/little_endian.h"

namespace host {

namespace {

struct DisketteLayout {
  uint32_t kb;
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint8_t media;
  uint16_t fat_sectors;
};

constexpr DisketteLayout layouts[] = {
    {180, 1, 64, 0xFC, 2},   {360, 2, 112, 0xFD, 2},  {720, 2, 112, 0xF9, 3},
    {1200, 1, 224, 0xF9, 7}, {1440, 1, 224, 0xF0, 9}, {2880, 2, 240, 0xF0, 9},
};

constexpr uint32_t fat_count = 2;

const DisketteLayout* layout_for(uint32_t kb) {
  for (const DisketteLayout& layout : layouts)
    if (layout.kb == kb) return &layout;
  return nullptr;
}

std::string size_text(uint32_t kb) {
  if (kb < 1000) return std::to_string(kb) + " KB";
  const std::string mb = std::to_string(kb / 1000.0);  // 1.200000, 1.440000, 2.880000
  return mb.substr(0, mb.find_last_not_of("0.") + 1) + " MB";
}

// `text` upper-cased into a blank-padded field of `width`.
void put_text(uint8_t* at, std::string_view text, size_t width) {
  std::memset(at, ' ', width);
  for (size_t i = 0; i < width && i < text.size(); ++i) {
    const char c = text[i];
    at[i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
}

// Boot sector, both allocation tables and the root directory: all of a blank
// diskette that is not zeros.
std::vector<uint8_t> system_area(const DisketteLayout& layout, std::string_view label,
                                 uint32_t serial) {
  const FloppyGeometry geometry = geometry_for_size(uint64_t{layout.kb} * 1024);
  const uint32_t root_sectors = layout.root_entries * 32 / sector_bytes;
  std::vector<uint8_t> area((1 + fat_count * layout.fat_sectors + root_sectors) * sector_bytes);
  uint8_t* boot = area.data();
  const uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(boot, jump, sizeof jump);
  put_text(boot + 3, "HOSTPC", 8);
  put16(boot + 11, sector_bytes);
  boot[13] = layout.sectors_per_cluster;
  put16(boot + 14, 1);  // reserved sectors: the boot sector
  boot[16] = fat_count;
  put16(boot + 17, layout.root_entries);
  put16(boot + 19, static_cast<uint16_t>(geometry.total_sectors()));
  boot[21] = layout.media;
  put16(boot + 22, layout.fat_sectors);
  put16(boot + 24, geometry.sectors_per_track);
  put16(boot + 26, geometry.heads);
  boot[38] = 0x29;  // the extended fields below are present
  put32(boot + 39, serial);
  put_text(boot + 43, label.empty() ? "NO NAME" : label, 11);
  put_text(boot + 54, "FAT12", 8);
  const uint8_t code[] = {0xCD, 0x18, 0xEB, 0xFE};  // INT 18h, then stay
  std::memcpy(boot + 62, code, sizeof code);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  for (uint32_t copy = 0; copy < fat_count; ++copy) {
    uint8_t* fat = area.data() + (1 + copy * layout.fat_sectors) * sector_bytes;
    fat[0] = layout.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (!label.empty()) {
    uint8_t* root = area.data() + (1 + fat_count * layout.fat_sectors) * sector_bytes;
    put_text(root, label, 11);
    root[11] = 0x08;  // the volume label
  }
  return area;
}

// Writes the system area of a new blank diskette onto the zeros at `path`.
bool write_system_area(const std::string& path, const DisketteLayout& layout, std::string* error) {
  const std::vector<uint8_t> area = system_area(layout, "", new_serial_number());
  const std::unique_ptr<FloppyImage> image = FloppyImage::open(path, false, error);
  if (!image) return false;
  if (image->write_sectors(0, static_cast<uint32_t>(area.size() / sector_bytes), area.data()) ==
          FsError::none &&
      image->sync() == FsError::none)
    return true;
  *error = path + ": cannot write the new diskette";
  return false;
}

}  // namespace

bool is_diskette_size(uint32_t kb) { return layout_for(kb) != nullptr; }

std::string diskette_sizes_text() {
  std::string text;
  for (size_t i = 0; i < std::size(layouts); ++i) {
    if (i > 0) text += i + 1 == std::size(layouts) ? " or " : ", ";
    text += size_text(layouts[i].kb);
  }
  return text;
}

std::vector<uint8_t> blank_diskette(uint32_t kb, std::string_view label, uint32_t serial) {
  const DisketteLayout* layout = layout_for(kb);
  if (layout == nullptr) return {};
  std::vector<uint8_t> image = system_area(*layout, label, serial);
  image.resize(size_t{kb} * 1024);
  return image;
}

uint32_t new_serial_number() {
  static uint32_t count = 0;
  return std::random_device{}() ^
         (static_cast<uint32_t>(std::time(nullptr)) * 2654435761u + count++);
}

bool create_blank_diskette(const std::string& path, uint32_t kb, std::string* error) {
  const DisketteLayout* layout = layout_for(kb);
  if (layout == nullptr) {
    *error = path + ": cannot make a diskette of " + std::to_string(kb) + " KB; the sizes are " +
             diskette_sizes_text();
    return false;
  }
  // Zeros all through, then the system area written as the medium it now is.
  if (!create_host_file(path, uint64_t{kb} * 1024, error)) return false;
  if (write_system_area(path, *layout, error)) return true;
  remove_host_file(path);
  return false;
}

}  // namespace host
