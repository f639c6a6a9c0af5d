#pragma once
// One file copied whole through the copy buffer, or not at all.
#include <stdint.h>

#include "platform/dos/vorkacmd/copy_buffer.h"

namespace vorkacmd {

struct FileCopy {
  const char* source;
  const char* target;
  uint8_t target_drive;  // 1 for A:
  bool verify;           // read the copy back and compare it with the source
};

// Copies `copy.source` to `copy.target`: only when the target is no
// read-only file or directory and its disk has room for all of it, and when
// any step fails the part written is deleted.
// Says what went wrong; true when the file was copied (and verified).
bool copy_file(const FileCopy& copy, const dos::CopyBuffer& buffer);

constexpr uint16_t contents_differ = 0xFFFF;  // no DOS error has this code

// Reads both files from where they stand to their ends, through the two
// halves of `buffer`: 0 when they hold the same bytes, contents_differ when
// not, else the DOS error of a failed read.
uint16_t compare_files(uint16_t first, uint16_t second, const dos::CopyBuffer& buffer);

}  // namespace vorkacmd
