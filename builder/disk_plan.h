#pragma once
// The three master diskettes: what each gets from the CD's source directory,
// and the texts the Status window shows around it.
#include <stdint.h>

struct BuildState;

struct DiskEntry {
  const char* heading;               // row 1 of the Status window while the disk is made
  const char* const* root_commands;  // "copy %c:FILE /v >NUL", %c the source letter
  int16_t root_command_count;
  const char* const* directories;  // paths below the source directory
  int16_t directory_count;
  const char* closing_texts[3];  // the third asks for a key
};

constexpr int16_t disk_count = 3;
extern const DiskEntry DiskPlan[disk_count];

// Makes the three disks from DiskPlan; returns after the closing key.
void build_disks(BuildState* state);
