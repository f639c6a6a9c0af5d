// RECORD.COM, a command interpreter for the DOSBox test: it appends the
// current directory and the command tail it was given as one line to the
// file named by RECORD_LOG, and exits with the code in RECORD_EXIT (0 when
// unset). The interpreter DOSBox brings always returns 0 and its COPY
// refuses /V, so the test stands this one in for it.
#include "platform/dos/environment.h"
#include "tests/dos/dos_file.h"

namespace {

// The environment value of `name` into `text`; "" when unset.
void environment_text(const char* name, char (&text)[128]) {
  const int32_t value = dos::environment_value(name);
  uint16_t length = 0;
  if (value >= 0) {
    const uint16_t segment = dos::environment_segment();
    for (uint16_t offset = static_cast<uint16_t>(value); length < 127; ++offset) {
      const char c = static_cast<char>(dos::far_read_byte(segment, offset));
      if (c == '\0') break;
      text[length++] = c;
    }
  }
  text[length] = '\0';
}

uint16_t length_of(const char* text) {
  uint16_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// "L:\PATH" of the current drive.
void current_directory(char (&text)[72]) {
  dos::Registers r;
  r.ax = 0x1900;
  dos::dos_function(r);
  text[0] = static_cast<char>('A' + (r.ax & 0xFF));
  text[1] = ':';
  text[2] = '\\';
  r = dos::Registers{};
  r.ax = 0x4700;
  r.si = dos::offset_of(text + 3);
  if (dos::dos_function(r)) text[3] = '\0';
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  char log[128];
  environment_text("RECORD_LOG", log);
  if (log[0] != '\0') {
    const int32_t handle = dos_test::open_for_append(log);
    if (handle >= 0) {
      char directory[72];
      current_directory(directory);
      char tail[128];
      dos::read_command_tail(tail);
      dos_test::write_file(static_cast<uint16_t>(handle), directory, length_of(directory));
      dos_test::write_file(static_cast<uint16_t>(handle), tail, length_of(tail));
      dos_test::write_file(static_cast<uint16_t>(handle), "\r\n", 2);
      dos_test::close_file(static_cast<uint16_t>(handle));
    }
  }
  char exit_text[128];
  environment_text("RECORD_EXIT", exit_text);
  uint8_t code = 0;
  for (const char* p = exit_text; *p >= '0' && *p <= '9'; ++p)
    code = static_cast<uint8_t>(code * 10 + (*p - '0'));
  dos::exit_process(code);
}
