// Running a command through the command interpreter: the one COMSPEC names,
// else command.com from the current directory, then along PATH.
#include "platform/interpreter.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/environment.h"
#include "platform/dos/program_start.h"

namespace {

constexpr uint16_t path_size = 128;  // a DOS path and its terminator
const char interpreter_name[] = "command.com";

// Copies the environment text at `offset` up to its end or `stop` into
// `buffer` after `length` bytes; the new length, or -1 when it does not fit.
int16_t append_environment_text(char* buffer, int16_t length, uint16_t offset, char stop) {
  const uint16_t segment = dos::environment_segment();
  for (;; ++offset) {
    const char c = static_cast<char>(dos::far_read_byte(segment, offset));
    if (c == '\0' || c == stop) break;
    if (length + 1 >= path_size) return -1;
    buffer[length++] = c;
  }
  buffer[length] = '\0';
  return length;
}

int16_t append_text(char* buffer, int16_t length, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (length + 1 >= path_size) return -1;
    buffer[length++] = *p;
  }
  buffer[length] = '\0';
  return length;
}

// One start; a file name too long to be a path cannot be found.
int32_t start_if_named(const char* file, int16_t length, const dos::CommandTail& tail) {
  if (length < 0) {
    error_number = ENOENT;
    return -1;
  }
  return dos::start_program(file, tail);
}

// The file whose name is the environment value at `value`.
int32_t start_named_by(int32_t value, const dos::CommandTail& tail) {
  char file[path_size];
  return start_if_named(file, append_environment_text(file, 0, static_cast<uint16_t>(value), '\0'),
                        tail);
}

// command.com in each directory of PATH in turn, until a start succeeds or
// fails for another reason than a missing file.
int32_t start_along_path(const dos::CommandTail& tail) {
  const int32_t value = dos::environment_value("PATH");
  if (value < 0) return -1;
  const uint16_t segment = dos::environment_segment();
  uint16_t offset = static_cast<uint16_t>(value);
  int32_t result = -1;
  for (;;) {
    char file[path_size];
    int16_t length = append_environment_text(file, 0, offset, ';');
    // The entry's end in the environment, whether or not it fitted.
    while (dos::far_read_byte(segment, offset) != 0 && dos::far_read_byte(segment, offset) != ';')
      ++offset;
    if (length != 0) {
      if (length > 0 && file[length - 1] != '\\' && file[length - 1] != '/')
        length = append_text(file, length, "\\");
      if (length > 0) length = append_text(file, length, interpreter_name);
      result = start_if_named(file, length, tail);
      if (result >= 0 || error_number != ENOENT) return result;
    }
    if (dos::far_read_byte(segment, offset) == 0) return result;
    ++offset;
  }
}

}  // namespace

int16_t run_command(const char* command) {
  dos::CommandTail tail;
  const char prefix[] = " /c ";
  int16_t length = 0;
  for (const char* p = prefix; *p != '\0'; ++p) tail.text[length++] = *p;
  for (const char* p = command; *p != '\0'; ++p) {
    if (length == static_cast<int16_t>(sizeof prefix - 1) + command_text_limit) {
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
    const int32_t result = start_named_by(comspec, tail);
    if (result >= 0) return static_cast<int16_t>(result);
    if (error_number != ENOENT && error_number != EACCES) return -1;
  }
  const int32_t result = dos::start_program(interpreter_name, tail);
  if (result >= 0 || error_number != ENOENT) return static_cast<int16_t>(result);
  return static_cast<int16_t>(start_along_path(tail));
}
