#pragma once
// The copy buffer: the largest block of memory DOS has left, outside the
// program's segment, reached in pieces of at most 0FE00h bytes (one DOS call
// each, DS:DX at the start of a segment).
#include <stdint.h>

namespace dos {

struct CopyBuffer {
  uint16_t segment = 0;
  uint16_t paragraphs = 0;

  uint32_t bytes() const { return static_cast<uint32_t>(paragraphs) * 16; }
};

// Function 48h: the largest free block, when it has at least
// `least_paragraphs`. Returns 0 or the DOS error code.
uint16_t take_copy_buffer(uint16_t least_paragraphs, CopyBuffer& buffer);
// Function 49h; nothing when none was taken.
void give_back(CopyBuffer& buffer);

// Reads up to `bytes` (a multiple of 16) from `handle` into memory from
// `segment`:0 on. `got` is less only at the end of the file.
uint16_t read_into(uint16_t handle, uint16_t segment, uint32_t bytes, uint32_t& got);
// Writes `bytes` from `segment`:0 on; `put` is less when the disk is full.
uint16_t write_from(uint16_t handle, uint16_t segment, uint32_t bytes, uint32_t& put);
// Whether `bytes` bytes from `first`:0 and from `second`:0 are the same.
bool same_bytes(uint16_t first, uint16_t second, uint32_t bytes);

}  // namespace dos
