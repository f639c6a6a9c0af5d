#pragma once
// DOS console input. A key without a character gives two reads: 0, then its
// scan code.
#include <stdint.h>

// INT 21h function 08h: waits for a key, no echo. Key code 0-255.
int16_t read_key();
// INT 21h function 01h: also echoes the key at the hardware cursor. The
// text-screen library's text position does not move.
int16_t read_key_echo();
