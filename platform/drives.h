#pragma once
// DOS drives and directories (INT 21h 0Eh, 19h, 3Bh, 39h, 47h). Drive numbers:
// 1 for A:, 2 for B:, ... 26 for Z:. Results: 0 success, -1 failure with
// error_number set. Every drive keeps its own current directory.
#include <stdint.h>
#include "platform/error_numbers.h"

// 0 when `drive` is the current drive afterwards; -1 otherwise, the current
// drive unchanged. Never touches error_number.
int16_t select_drive(int16_t drive);
int16_t current_drive();
int16_t change_directory(const char* path);
// One directory; an existing one gives -1 with EACCES and is left alone.
int16_t make_directory(const char* path);
// "L:\PATH" of the current drive into `buffer`; nullptr with ERANGE when the
// text and its terminator exceed `limit`, with EACCES when DOS refuses.
char* current_directory(char* buffer, int16_t limit);
