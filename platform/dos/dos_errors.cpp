#include "platform/dos/dos_errors.h"

#include "platform/error_numbers.h"

namespace dos {

namespace {

struct Translation {
  uint16_t dos_error;
  int16_t error_number;
};

constexpr Translation translations[] = {
    {1, EINVAL},    // invalid function
    {2, ENOENT},    // file not found
    {3, ENOENT},    // path not found
    {4, EMFILE},    // too many open files
    {5, EACCES},    // access denied
    {6, EBADF},     // invalid handle
    {8, ENOMEM},    // insufficient memory
    {10, E2BIG},    // bad environment
    {11, ENOEXEC},  // bad format
    {13, EINVAL},   // invalid data
    {17, EXDEV},    // not the same device
};

}  // namespace

int16_t error_number_for(uint16_t dos_error) {
  for (const Translation& translation : translations)
    if (translation.dos_error == dos_error) return translation.error_number;
  return -1;
}

int16_t fail_with(uint16_t dos_error) {
  error_number = error_number_for(dos_error);
  return -1;
}

}  // namespace dos
