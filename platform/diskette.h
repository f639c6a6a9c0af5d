#pragma once
// The PC disk BIOS, INT 13h.
#include <stdint.h>

struct DiskRequest {
  uint16_t drive;  // BIOS unit: 0 first diskette drive, 1 second
  uint16_t head;
  uint16_t track;   // 10-bit cylinder number
  uint16_t sector;  // 1-63
  uint16_t count;   // sectors
  void* buffer;     // data area; on the real-mode PC in the program's segment
};

constexpr uint16_t disk_reset = 0x00;
constexpr uint16_t disk_status = 0x01;
constexpr uint16_t disk_read = 0x02;
constexpr uint16_t disk_verify = 0x04;

// Status codes in the high byte of the result.
constexpr uint8_t disk_ok = 0x00;
constexpr uint8_t disk_bad_command = 0x01;
constexpr uint8_t disk_sector_not_found = 0x04;
constexpr uint8_t disk_changed = 0x06;
constexpr uint8_t disk_timeout = 0x80;

// One INT 13h call. Returns the status in the high byte and, for read and
// verify, the number of sectors transferred in the low byte.
uint16_t bios_disk(uint16_t service, DiskRequest* request);
