#include "platform/host/media/disk_bios.h"

#include <vector>

namespace host {

namespace {

// A folder standing in for a diskette has the geometry of a 1.44 MB one.
constexpr FloppyGeometry folder_geometry{80, 2, 18};

uint16_t status(uint8_t code, uint8_t sectors = 0) {
  return static_cast<uint16_t>(code << 8 | sectors);
}

}  // namespace

uint16_t DiskBios::transfer(FloppyDrive& drive, const DiskRequest& request, bool read) {
  if (!drive.has_medium()) return status(disk_timeout);
  if (drive.change_line()) {
    // The first access after a change reports it; the next one goes ahead.
    drive.clear_change_line();
    return status(disk_changed);
  }
  FloppyImage* image = drive.image();
  const FloppyGeometry geometry = image ? image->geometry() : folder_geometry;
  const uint16_t cylinder = request.track & 0x3FF;
  const uint16_t sector = request.sector & 0x3F;
  const uint16_t count = request.count & 0xFF;
  if (sector < 1 || count < 1 || cylinder >= geometry.cylinders || request.head >= geometry.heads)
    return status(disk_sector_not_found);
  // A transfer stays on its track: past the last sector the controller
  // finds no sector to go on with.
  const uint16_t available = static_cast<uint16_t>(
      sector > geometry.sectors_per_track ? 0 : geometry.sectors_per_track - sector + 1);
  const uint16_t done = count <= available ? count : available;
  if (image != nullptr && done > 0) {
    const uint32_t lba =
        (uint32_t{cylinder} * geometry.heads + request.head) * geometry.sectors_per_track + sector -
        1;
    std::vector<uint8_t> data(size_t{done} * sector_bytes);
    if (image->read_sectors(lba, done, data.data()) != FsError::none)
      return status(0x10, 0);  // CRC error: unreadable
    if (read && request.buffer != nullptr)
      std::copy(data.begin(), data.end(), static_cast<uint8_t*>(request.buffer));
  }
  if (done < count) return status(disk_sector_not_found, static_cast<uint8_t>(done));
  return status(disk_ok, static_cast<uint8_t>(done));
}

uint16_t DiskBios::call(uint16_t service, DiskRequest& request) {
  const uint8_t unit = request.drive & 0xFF;
  Drive* drive = unit <= 1 ? dos_.drive(unit + 1) : nullptr;
  FloppyDrive* floppy = drive ? drive->floppy() : nullptr;
  uint16_t result;
  if (floppy == nullptr) {
    result = status(disk_bad_command);
  } else {
    switch (service & 0xFF) {
      case disk_reset: result = status(disk_ok); break;
      case disk_status: return static_cast<uint16_t>(last_status_);
      case disk_read: result = transfer(*floppy, request, true); break;
      case disk_verify: result = transfer(*floppy, request, false); break;
      default: result = status(disk_bad_command); break;
    }
  }
  last_status_ = static_cast<uint8_t>(result >> 8);
  return result;
}

}  // namespace host
