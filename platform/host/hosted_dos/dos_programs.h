#pragma once
// Starting programs on the hosted DOS. A program is a file on a drive bound
// to host code: Z:\COMMAND.COM runs the built-in command interpreter, and
// tests bind interpreters of their own. Any other file cannot be loaded.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/host/hosted_dos/dos_drives.h"
#include "platform/host/hosted_dos/dos_environment.h"

namespace host {

// What INT 21h function 4Dh reports once a program has ended.
struct ProgramResult {
  uint8_t exit_code = 0;
  uint8_t termination = 0;  // 0 normal, 1 Ctrl-Break, 2 critical error, 3 resident
  uint16_t return_code() const { return static_cast<uint16_t>(termination << 8 | exit_code); }
};

// A program's body: given its command tail (the text after the length byte,
// without the carriage return).
using DosProgram = std::function<ProgramResult(const std::string& tail)>;

class DosPrograms {
 public:
  DosPrograms(Dos& dos, DosEnvironment& environment) : dos_(dos), environment_(environment) {}

  // Binds `file` ("Z:\COMMAND.COM") to `program`. The file itself must exist.
  void install(const std::string& file, DosProgram program);

  // Load and execute (function 4Bh 00h), then the return code (4Dh): the
  // return code, or -1 with *error set.
  int32_t execute(std::string_view file, const std::string& tail, int16_t* error);

  // The command interpreter named by COMSPEC, else command.com from the
  // current directory or along PATH, with "/c" and `command`. Returns the
  // return code, or -1 with *error set (every failed start sets it).
  int16_t run_command(std::string_view command, int16_t* error);

 private:
  Dos& dos_;
  DosEnvironment& environment_;
  std::map<std::pair<int, DosPath>, DosProgram> programs_;
};

}  // namespace host
