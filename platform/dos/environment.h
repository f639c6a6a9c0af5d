#pragma once
// The program's environment block (segment at PSP:2Ch): "NAME=value" strings,
// each ending in a zero byte, the last followed by another zero byte.
#include <stdint.h>

namespace dos {

// The offset in the environment segment of the value of `name` (an exact
// match), or -1 when it is not set.
int32_t environment_value(const char* name);

}  // namespace dos
