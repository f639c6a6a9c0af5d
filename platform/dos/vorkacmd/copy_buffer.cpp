#include "platform/dos/vorkacmd/copy_buffer.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/vorkacmd/dos_files.h"

namespace dos {

namespace {

constexpr uint16_t piece_bytes = 0xFE00;  // a whole number of 512-byte sectors
constexpr uint16_t piece_paragraphs = piece_bytes / 16;

uint16_t piece(uint32_t left) {
  return left < piece_bytes ? static_cast<uint16_t>(left) : piece_bytes;
}

// Function 3Fh or 40h on pieces from `segment`:0 on, until `bytes` are done
// or a call does less than asked.
uint16_t transfer(uint16_t function, uint16_t handle, uint16_t segment, uint32_t bytes,
                  uint32_t& done) {
  done = 0;
  while (done < bytes) {
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    r.bx = handle;
    r.cx = piece(bytes - done);
    if (dos_function_in(segment, r)) return r.ax;
    done += r.ax;
    if (r.ax < r.cx) break;
    segment = static_cast<uint16_t>(segment + piece_paragraphs);
  }
  return 0;
}

bool same_piece(uint16_t first, uint16_t second, uint16_t count) {
  if (count == 0) return true;
  // 32-bit registers for the string instruction: whichever address size it
  // gets, the offsets start at 0 and the count is whole.
  uint32_t left = count;
  bool equal;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %w[first], %%ds\n\tmovw %w[second], %%es\n\t"
      "xorl %%esi, %%esi\n\txorl %%edi, %%edi\n\trepe cmpsb\n\tpopw %%es\n\tpopw %%ds"
      : "=@ccz"(equal), "+c"(left)
      : [first] "r"(first), [second] "r"(second)
      : "esi", "edi", "memory", "cc");
  return equal;
}

}  // namespace

uint16_t take_copy_buffer(uint16_t least_paragraphs, CopyBuffer& buffer) {
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;  // more than there is: BX comes back as the largest block
  dos_function(r);
  const uint16_t largest = r.bx;
  if (largest < least_paragraphs) return error_insufficient_memory;
  r = Registers{};
  r.ax = 0x4800;
  r.bx = largest;
  if (dos_function(r)) return r.ax;
  buffer.segment = r.ax;
  buffer.paragraphs = largest;
  return 0;
}

void give_back(CopyBuffer& buffer) {
  if (buffer.segment != 0) free_memory(buffer.segment);
  buffer = CopyBuffer{};
}

uint16_t read_into(uint16_t handle, uint16_t segment, uint32_t bytes, uint32_t& got) {
  return transfer(0x3F, handle, segment, bytes, got);
}

uint16_t write_from(uint16_t handle, uint16_t segment, uint32_t bytes, uint32_t& put) {
  return transfer(0x40, handle, segment, bytes, put);
}

bool same_bytes(uint16_t first, uint16_t second, uint32_t bytes) {
  for (; bytes > 0; bytes -= piece(bytes)) {
    if (!same_piece(first, second, piece(bytes))) return false;
    first = static_cast<uint16_t>(first + piece_paragraphs);
    second = static_cast<uint16_t>(second + piece_paragraphs);
  }
  return true;
}

}  // namespace dos
