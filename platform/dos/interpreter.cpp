// Running a command through the command interpreter: the one COMSPEC names,
// else command.com from the current directory, then along PATH.
#include "platform/interpreter.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_start.h"

namespace {

const char interpreter_name[] = "command.com";

// A file name put together from environment text. One longer than a DOS
// path is cut off and marked: no file can have it.
struct FileName {
  static constexpr int16_t size = 128;  // a DOS path and its terminator

  char text[size] = "";
  int16_t length = 0;
  bool too_long = false;

  void add(char c) {
    if (length + 1 == size) {
      too_long = true;
      return;
    }
    text[length++] = c;
    text[length] = '\0';
  }
};

// Adds the environment text from `offset` up to `stop` or the end of its
// string to `file`; returns the offset where it stopped.
uint16_t read_environment_text(uint16_t offset, char stop, FileName& file) {
  const uint16_t segment = dos::environment_segment();
  for (;; ++offset) {
    const char c = static_cast<char>(dos::far_read_byte(segment, offset));
    if (c == '\0' || c == stop) return offset;
    file.add(c);
  }
}

int32_t start(const FileName& file, const dos::CommandTail& tail) {
  if (file.too_long) {
    error_number = ENOENT;
    return -1;
  }
  return dos::start_program(file.text, tail);
}

// command.com in each directory of PATH (its value at `offset`) in turn,
// until a start succeeds or fails for another reason than a missing file.
int32_t start_along_path(uint16_t offset, const dos::CommandTail& tail) {
  int32_t result = -1;
  for (;;) {
    FileName file;
    offset = read_environment_text(offset, ';', file);
    if (file.length > 0) {
      const char last = file.text[file.length - 1];
      if (last != '\\' && last != '/') file.add('\\');
      for (const char* p = interpreter_name; *p != '\0'; ++p) file.add(*p);
      result = start(file, tail);
      if (result >= 0 || error_number != ENOENT) return result;
    }
    if (dos::far_read_byte(dos::environment_segment(), offset) == '\0') return result;
    ++offset;  // past the ';'
  }
}

}  // namespace

int16_t run_command(const char* command) {
  dos::CommandTail tail;
  const char prefix[] = " /c ";
  constexpr int16_t tail_limit = sizeof prefix - 1 + command_text_limit;
  int16_t length = 0;
  for (const char* p = prefix; *p != '\0'; ++p) tail.text[length++] = *p;
  for (const char* p = command; *p != '\0'; ++p) {
    if (length == tail_limit) {
      error_number = E2BIG;
      return -1;
    }
    tail.text[length++] = *p;
  }
  tail.text[length] = '\r';
  tail.length = static_cast<uint8_t>(length);

  // Every failed start leaves its error number, also when a later one succeeds.
  const int32_t comspec = dos::environment_value("COMSPEC");
  if (comspec >= 0) {
    FileName file;
    read_environment_text(static_cast<uint16_t>(comspec), '\0', file);
    const int32_t result = start(file, tail);
    if (result >= 0) return static_cast<int16_t>(result);
    if (error_number != ENOENT && error_number != EACCES) return -1;
  }
  const int32_t result = dos::start_program(interpreter_name, tail);
  if (result >= 0 || error_number != ENOENT) return static_cast<int16_t>(result);
  const int32_t path = dos::environment_value("PATH");
  if (path < 0) return -1;
  return static_cast<int16_t>(start_along_path(static_cast<uint16_t>(path), tail));
}
