#pragma once
// Copying one directory of the plan: its chain made on the diskette, the
// status lines, and the COPY command run through the command interpreter.
#include <stdint.h>

struct BuildState;

// The longest path the command buffer has room for.
constexpr int16_t directory_path_limit = 23;

// Returns 0 when the command ran with result 0; otherwise the failure stop
// ends the process.
int16_t copy_directory(BuildState* state, const char* path);
// Reports `result` and error_number on standard output, waits for a key and
// ends the process with status 1, leaving the screen as it is.
[[noreturn]] void failure_stop(int16_t result);
