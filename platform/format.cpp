#include "platform/format.h"

namespace {

// Appends to a fixed buffer and remembers whether everything fitted.
struct Output {
  char* buffer;
  uint16_t size;
  uint16_t length;
  bool overflow;

  void put(char c) {
    if (length + 1u < size)
      buffer[length++] = c;
    else
      overflow = true;
  }
};

void put_decimal(Output& out, int16_t value) {
  char digits[6];
  int count = 0;
  // Work on the negative side so that -32768 needs no special case.
  int32_t rest = value < 0 ? value : -static_cast<int32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) out.put('-');
  while (count > 0) out.put(digits[--count]);
}

}  // namespace

int16_t format_text_list(char* buffer, uint16_t size, const char* format, va_list arguments) {
  if (size == 0) return -1;
  Output out{buffer, size, 0, false};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    ++p;
    if (*p == 'd') {
      put_decimal(out, static_cast<int16_t>(va_arg(arguments, int)));
    } else if (*p == 'c') {
      out.put(static_cast<char>(va_arg(arguments, int)));
    } else if (*p == 's') {
      for (const char* s = va_arg(arguments, const char*); *s != '\0'; ++s) out.put(*s);
    } else if (*p == '%') {
      out.put('%');
    } else {
      // An unknown conversion is written as it stands; a lone % at the end too.
      out.put('%');
      if (*p == '\0') break;
      out.put(*p);
    }
  }
  if (out.overflow) {
    buffer[0] = '\0';
    return -1;
  }
  buffer[out.length] = '\0';
  return static_cast<int16_t>(out.length);
}

int16_t format_text(char* buffer, uint16_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int16_t length = format_text_list(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}
