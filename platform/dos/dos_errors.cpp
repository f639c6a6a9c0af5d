#include "platform/dos/dos_errors.h"

#include "platform/error_numbers.h"

namespace dos {

int16_t error_number_for(uint16_t dos_error) {
  switch (dos_error) {
    case 1: return EINVAL;   // invalid function
    case 2:                  // file not found
    case 3: return ENOENT;   // path not found
    case 4: return EMFILE;   // too many open files
    case 5: return EACCES;   // access denied
    case 6: return EBADF;    // invalid handle
    case 8: return ENOMEM;   // insufficient memory
    case 10: return E2BIG;   // bad environment
    case 11: return ENOEXEC; // bad format
    case 13: return EINVAL;  // invalid data
    case 17: return EXDEV;   // not the same device
    default: return -1;
  }
}

int16_t fail_with(uint16_t dos_error) {
  error_number = error_number_for(dos_error);
  return -1;
}

}  // namespace dos
