// VORKACMD.COM: a command interpreter for one COPY command at a time, as
// the builder runs them, "/c copy SOURCE [TARGET] [/v] [>FILE]". It keeps
// the caller's drive and directories, gives back all it took, and ends with
// exit code 0 only when every file was copied.
#include "platform/dos/dos_call.h"
#include "platform/dos/vorkacmd/command_line.h"
#include "platform/dos/vorkacmd/copy_command.h"
#include "platform/dos/vorkacmd/dos_files.h"
#include "platform/dos/vorkacmd/messages.h"

namespace {

constexpr uint8_t exit_failed = 1;
constexpr uint8_t write_only = 1;
constexpr uint8_t from_end = 2;

// The file or device after ">" (new) or ">>" (at its end).
uint16_t open_output(const vorkacmd::CommandLine& line, uint16_t& handle) {
  if (line.output_file[0] == '\0') return dos::error_file_not_found;
  if (line.append && dos::open_file(line.output_file, write_only, handle) == 0) {
    uint32_t end = 0;
    return dos::seek_file(handle, from_end, end);
  }
  return dos::create_file(line.output_file, handle);
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  char tail[128];
  dos::read_command_tail(tail);
  vorkacmd::CommandLine line;
  vorkacmd::read_command_line(tail, line);
  if (!line.single_command) {
    vorkacmd::say("This command interpreter runs single commands only (/c)");
    dos::exit_process(exit_failed);
  }
  uint16_t output = 0;
  if (line.redirected) {
    if (open_output(line, output) != 0) {
      vorkacmd::say("File creation error");
      dos::exit_process(exit_failed);
    }
    vorkacmd::send_messages_to(output);
  }

  uint8_t code = 0;
  if (line.too_many_words) {
    vorkacmd::say("Too many parameters");
    code = exit_failed;
  } else if (line.word_count > 0 && vorkacmd::is_word(line.words[0], "copy")) {
    code = vorkacmd::copy_command(line.words + 1, line.word_count - 1);
  } else if (line.word_count > 0) {
    vorkacmd::say("Bad command or file name");
    code = exit_failed;
  }
  if (output != 0) dos::close_file(output);
  dos::exit_process(code);
}
