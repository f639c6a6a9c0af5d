// The command interpreter, standard output and process end on the hosted PC.
#include "platform/interpreter.h"

#include "platform/format.h"
#include "platform/host/machine/host_call.h"
#include "platform/host/machine/machine.h"

int16_t run_command(const char* command) {
  const host::HostCall call;
  // Every failed start along the way leaves its error number.
  return host::current_machine().run_command(command, &error_number);
}

void write_line(const char* text) {
  const host::HostCall call;
  host::StandardOutput& output = host::current_machine().standard_output();
  output.write(text);
  output.write("\n");
}

void write_formatted(const char* format, ...) {
  const host::HostCall call;
  // One call hands at most one 512-byte buffer to DOS.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  format_text_list(text, sizeof text, format, arguments);
  va_end(arguments);
  host::current_machine().standard_output().write(text);
}

void end_process(int16_t status) {
  const host::HostCall call;
  host::current_machine().end_process(status & 0xFF);
}
