/*
 * Both calls ignore their arguments and give a fixed answer.
 */
#include "linux_calls.h"

#include <cerrno>

int renameat2(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}

int syncfs(int) { return 0; }
