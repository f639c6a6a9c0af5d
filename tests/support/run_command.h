#pragma once
// Running a shell command line from a test and capturing its output.
#include <string>

namespace test_support {

struct CommandResult {
  int exit_status = -1;  // 128 + the signal number when killed by a signal
  std::string output;    // standard output; standard error goes to the test log
};

// Runs `command_line` with /bin/sh.
CommandResult run_command(const std::string& command_line);

// `text` quoted as one word for /bin/sh.
std::string shell_quote(const std::string& text);

}  // namespace test_support
