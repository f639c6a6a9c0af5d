#pragma once
// The DOS file functions VORKACMD uses (INT 21h). Each returns 0, or the
// DOS error code that came back with the carry flag.
#include <stdint.h>

namespace dos {

constexpr uint16_t error_file_not_found = 2;
constexpr uint16_t error_path_not_found = 3;
constexpr uint16_t error_insufficient_memory = 8;
constexpr uint16_t error_invalid_drive = 15;
constexpr uint16_t error_no_more_files = 18;

constexpr uint8_t attribute_read_only = 0x01;
constexpr uint8_t attribute_directory = 0x10;

// The record function 4Eh/4Fh leaves in the disk transfer area.
struct [[gnu::packed]] FoundFile {
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
};

uint16_t open_file(const char* path, uint8_t mode, uint16_t& handle);     // 3Dh
uint16_t create_file(const char* path, uint16_t& handle);                 // 3Ch, attributes 0
uint16_t close_file(uint16_t handle);                                     // 3Eh
uint16_t delete_file(const char* path);                                   // 41h
uint16_t seek_file(uint16_t handle, uint8_t origin, uint32_t& position);  // 42h
uint16_t write_file(uint16_t handle, const void* bytes, uint16_t count);  // 40h
uint16_t file_attributes(const char* path, uint16_t& attributes);         // 4300h
// Function 57h: the date and time a file was last written.
uint16_t file_time(uint16_t handle, uint16_t& time, uint16_t& date);
uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date);

// Functions 1Ah, 4Eh and 4Fh: files matching `pattern` with no attribute
// beyond read-only and archive, described in `found`.
uint16_t find_first(const char* pattern, FoundFile& found);
uint16_t find_next(FoundFile& found);

// Function 36h for `drive` (1 for A:).
struct DiskSpace {
  uint32_t cluster_bytes;
  uint32_t free_clusters;
};
uint16_t disk_space(uint8_t drive, DiskSpace& space);

}  // namespace dos
