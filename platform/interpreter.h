#pragma once
// The command interpreter, standard output and process end.
#include <stdint.h>
#include "platform/error_numbers.h"

constexpr int16_t command_text_limit = 121;

// Runs `command` through the interpreter named by COMSPEC (else command.com
// from the current directory or along PATH) with "/c" and waits. Returns the
// interpreter's return code: exit code in the low byte, termination type in
// the high byte (0 normal, 1 Ctrl-Break, 2 critical error, 3 resident); -1
// with error_number when it cannot be started.
int16_t run_command(const char* command);
// The text and a line end on standard output.
void write_line(const char* text);
// Standard output, formatted; conversions %d (16-bit), %c and %s.
void write_formatted(const char* format, ...);
// Flushes every output stream and ends with the low 8 bits of `status`.
[[noreturn]] void end_process(int16_t status);
