#pragma once
// Starting a program and waiting for it: INT 21h functions 43h, 4Bh and 4Dh.
#include <stdint.h>

namespace dos {

// A command tail as DOS keeps it at PSP:80h: a length byte, the text and a
// carriage return.
struct CommandTail {
  uint8_t length;
  char text[127];
};

// Starts `file` with `tail` and a copy of the program's environment, sharing
// its handles, drive and directories. Returns the return code of function
// 4Dh (exit code low, termination type high), or -1 with error_number set.
int32_t start_program(const char* file, const CommandTail& tail);

}  // namespace dos
