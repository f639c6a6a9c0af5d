#pragma once
// Software interrupts, far memory and the program segment prefix for the
// real-mode build. The program is a tiny-model .COM: CS = DS = ES = SS, and
// gcc relies on ES = DS, so other segments are reached through FS, which gcc
// never uses.
#include <stdint.h>

namespace dos {

struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
};

// INT `number` with the registers in and out. True when it returned with the
// carry flag set, which DOS and the BIOS use for failure.
template <uint8_t number>
inline bool interrupt(Registers& r) {
  bool carry;
  asm volatile("int %[number]"
               : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               : [number] "i"(number)
               : "memory", "cc");
  return carry;
}

inline bool dos_function(Registers& r) { return interrupt<0x21>(r); }

// INT 21h with DS = `segment` for the call, for a buffer outside the
// program's segment at DS:DX. The segment goes through FS: once DS is
// pushed, an operand addressed through ESP would be off.
inline bool dos_function_in(uint16_t segment, Registers& r) {
  bool carry;
  asm volatile(
      "movw %[segment], %%fs\n\tpushw %%ds\n\tpushw %%fs\n\tpopw %%ds\n\tint $0x21\n\t"
      "popw %%ds"
      : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
      : [segment] "m"(segment)
      : "memory", "cc");
  return carry;
}

// The offset of an object of the program's segment, for a register.
inline uint16_t offset_of(const void* object) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

inline uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline uint16_t far_read_word(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline void far_write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(segment), "r"(value), "r"(static_cast<uint32_t>(offset))
               : "memory");
}

// INT 21h function 49h: frees the memory block at `segment`. ES names the
// block; gcc relies on ES = DS, so it is put back at once.
inline void free_memory(uint16_t segment) {
  asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tmovb $0x49, %%ah\n\tint $0x21\n\tpopw %%es"
               :
               : "r"(segment)
               : "ax", "memory", "cc");
}

// The program's one segment; its first 256 bytes are the program segment
// prefix that DOS built.
inline uint16_t program_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

constexpr uint16_t psp_environment_segment = 0x2C;
constexpr uint16_t psp_command_tail = 0x80;

// INT 21h function 4Ch: ends the process with `code`.
[[noreturn]] inline void exit_process(uint8_t code) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  dos_function(r);
  __builtin_unreachable();
}

// The program's command tail (PSP:80h) as a zero-terminated text.
inline void read_command_tail(char (&text)[128]) {
  const uint16_t segment = program_segment();
  const uint8_t length = far_read_byte(segment, psp_command_tail);
  uint16_t i = 0;
  for (; i < length && i < 127; ++i)
    text[i] =
        static_cast<char>(far_read_byte(segment, static_cast<uint16_t>(psp_command_tail + 1 + i)));
  text[i] = '\0';
}

inline uint16_t environment_segment() {
  return far_read_word(program_segment(), psp_environment_segment);
}

// INT 21h function 44h subfunction 00h: whether `handle` is a character
// device (the console, a printer) rather than a file.
inline bool is_character_device(uint16_t handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  if (dos_function(r)) return false;
  return (r.dx & 0x80) != 0;
}

}  // namespace dos
