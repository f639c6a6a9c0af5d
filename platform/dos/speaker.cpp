// Port input and output on the real PC.
#include "platform/speaker.h"

uint8_t read_port(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void write_port(uint16_t port, uint16_t value) {
  asm volatile("outb %b0, %w1" : : "a"(static_cast<uint8_t>(value)), "Nd"(port));
}
