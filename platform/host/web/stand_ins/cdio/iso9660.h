#pragma once
// The few ISO 9660 image calls iso_volume.cpp makes, for the web build: the
// image is a file the page was given, read in slices by the page. Stands in
// until the volume reads its blocks through a block source of each home.
#include <stdbool.h>
#include <stdint.h>
#include <time.h>

#define ISO_BLOCKSIZE 2048
#define ISO_STANDARD_ID "CD001"
#define ISO_EXTENSION_NONE 0

typedef int32_t lsn_t;
typedef struct iso9660_image iso9660_t;

// A recording date and time as a directory record holds it.
typedef struct iso9660_dtime_s {
  uint8_t years_since_1900;
  uint8_t month;  // 1 to 12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  int8_t gmt_offset;  // in 15-minute steps east of Greenwich
} iso9660_dtime_t;

iso9660_t* iso9660_open_ext(const char* path, int extensions);
bool iso9660_close(iso9660_t* image);
// Reads `blocks` blocks from `first`; the bytes read.
long iso9660_iso_seek_read(const iso9660_t* image, void* out, lsn_t first, long blocks);
// The broken-down time of `recorded`, local or UTC; false when it names no time.
bool iso9660_get_dtime(const iso9660_dtime_t* recorded, bool local, struct tm* out);
