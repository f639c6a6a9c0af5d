#pragma once
// I/O ports: timer channel 2 (42h data, 43h mode) and the speaker gate (61h).
#include <stdint.h>

constexpr uint16_t timer2_data_port = 0x42;
constexpr uint16_t timer_mode_port = 0x43;
constexpr uint16_t speaker_gate_port = 0x61;
constexpr uint32_t timer_clock_hz = 1193180;

uint8_t read_port(uint16_t port);
// Writes the low 8 bits of `value`.
void write_port(uint16_t port, uint16_t value);
