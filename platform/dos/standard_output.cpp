// Standard output (DOS handle 1, INT 21h function 40h) in text mode, and the
// end of the process (function 4Ch). Output collects in a 512-byte buffer:
// to a character device each call hands it all to DOS before returning, so
// the failure stop's lines are on the screen before its key wait; to a file
// it is written when full and at the end of the process.
#include "platform/dos/dos_call.h"
#include "platform/dos/process_start.h"
#include "platform/format.h"
#include "platform/interpreter.h"

namespace {

constexpr uint16_t standard_output = 1;
constexpr uint16_t buffer_bytes = 512;

struct OutputBuffer {
  char bytes[buffer_bytes];
  uint16_t length;
  bool to_device;
};

OutputBuffer output;

void write_buffer() {
  if (output.length == 0) return;
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = standard_output;
  r.cx = output.length;
  r.dx = dos::offset_of(output.bytes);
  dos::dos_function(r);  // a failed write has nowhere to be reported
  output.length = 0;
}

void put(char byte) {
  if (output.length == buffer_bytes) write_buffer();
  output.bytes[output.length++] = byte;
}

void put_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') put('\r');
    put(*p);
  }
}

void finish_call() {
  if (output.to_device) write_buffer();
}

}  // namespace

namespace dos {

void start_standard_output() { output.to_device = is_character_device(standard_output); }

}  // namespace dos

void write_line(const char* text) {
  put_text(text);
  put_text("\n");
  finish_call();
}

void write_formatted(const char* format, ...) {
  // One call hands at most one 512-byte buffer to DOS.
  char text[buffer_bytes];
  va_list arguments;
  va_start(arguments, format);
  format_text_list(text, sizeof text, format, arguments);
  va_end(arguments);
  put_text(text);
  finish_call();
}

void end_process(int16_t status) {
  write_buffer();
  dos::exit_process(static_cast<uint8_t>(status & 0xFF));
}
