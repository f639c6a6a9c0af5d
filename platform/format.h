#pragma once
// Bounded text formatting for both PCs (no C library on the real-mode one).
// Conversions: %d (a 16-bit signed integer), %c, %s and %%.
#include <stdarg.h>
#include <stdint.h>

// Formats into `buffer` of `size` bytes, terminator included. Returns the
// length, or -1 when the text does not fit; the buffer then holds "".
int16_t format_text(char* buffer, uint16_t size, const char* format, ...);
int16_t format_text_list(char* buffer, uint16_t size, const char* format, va_list arguments);
