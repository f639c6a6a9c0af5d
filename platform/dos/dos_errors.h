#pragma once
// The error number the C library leaves for a DOS error code (INT 21h with
// the carry flag set: the code in AX).
#include <stdint.h>

namespace dos {

// -1 for the codes the table does not name.
int16_t error_number_for(uint16_t dos_error);

// Sets error_number from `dos_error`; returns -1, the failure result.
int16_t fail_with(uint16_t dos_error);

}  // namespace dos
