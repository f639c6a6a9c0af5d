// SERVICES.COM, for the DOSBox test: calls the real-mode drive, directory,
// command and output services with the cases the builder's own run never
// reaches, and reports each result on standard output for the test to
// compare. Started on C:\ with COMSPEC naming RECORD.COM; with the command
// tail "missing" it only tries a command where no interpreter can be found.
#include "platform/dos/process_start.h"
#include "platform/drives.h"
#include "platform/interpreter.h"
#include "tests/dos/dos_file.h"

namespace {

// "name: result, error E" with the error number the call left, from 0.
void report(const char* name, int16_t result) {
  write_formatted("%s: %d, error %d\n", name, result, error_number);
  error_number = 0;
}

void report_directory(const char* name, int16_t limit) {
  char buffer[255];
  const char* text = current_directory(buffer, limit);
  write_formatted("%s: %s, error %d\n", name, text == nullptr ? "none" : text, error_number);
  error_number = 0;
}

void report_drive(const char* name, int16_t drive) {
  const int16_t result = select_drive(drive);
  write_formatted("%s: %d, drive %d\n", name, result, current_drive());
}

// `length` characters: "copy " and then letters.
void command_of_length(char (&text)[160], int16_t length) {
  const char start[] = "copy ";
  for (int16_t i = 0; i < length; ++i)
    text[i] =
        i < static_cast<int16_t>(sizeof start - 1) ? start[i] : static_cast<char>('a' + i % 26);
  text[length] = '\0';
}

void check_drives_and_directories() {
  report_drive("select 0", 0);
  report_drive("select 257", 257);  // DL alone would be 0, A:
  report_drive("select D", 4);
  report_drive("select C", 3);
  report("make SVCDIR", make_directory("SVCDIR"));
  report("make SVCDIR again", make_directory("SVCDIR"));
  report("enter SVCDIR", change_directory("SVCDIR"));
  report_directory("directory in SVCDIR", 255);
  report("enter root", change_directory("\\"));
  report_directory("directory at root", 255);
  report_directory("directory, limit 4", 4);
  report_directory("directory, limit 3", 3);
  report("enter NOSUCH", change_directory("NOSUCH"));
  // Another drive's directory changes, the current drive does not.
  report("enter D:\\WORKSHOP", change_directory("D:\\WORKSHOP"));
  report_directory("directory after D:", 255);
}

void check_commands() {
  char command[160];
  command_of_length(command, command_text_limit);
  report("command of 121", run_command(command));
  command_of_length(command, command_text_limit + 1);
  report("command of 122", run_command(command));
}

void check_output() {
  // More than one 512-byte buffer of output.
  for (int16_t line = 1; line <= 12; ++line)
    write_formatted("line %d of twelve, %s\n", line, "to cross the buffer's end more than once");
  write_formatted("%d %d %c%%\n", -32768, 32767, 'x');
  write_line("last line");
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  dos::start_standard_output();
  char tail[128];
  dos::read_command_tail(tail);
  if (tail[0] == ' ' && (tail[1] | 0x20) == 'm') {
    report("no interpreter", run_command("copy x y"));
    end_process(0);
  }
  check_drives_and_directories();
  check_commands();
  check_output();
  end_process(256 + 9);  // the exit code is the low 8 bits
}
