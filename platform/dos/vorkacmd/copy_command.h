#pragma once
// COPY SOURCE [TARGET] [/V]. SOURCE is a file, a directory (its files, not
// its subdirectories, not hidden or system files) or a name with * and ? in
// its last component; TARGET a directory that exists, or for one file a file
// name; by default the current directory of the current drive.
#include <stdint.h>

namespace vorkacmd {

// `arguments`: the words after COPY. Returns the exit code, 0 only when
// every file was copied (and verified).
uint8_t copy_command(char* const* arguments, int16_t count);

}  // namespace vorkacmd
