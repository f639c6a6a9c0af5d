#pragma once
// The command line of the homes that have one (the terminal, the Windows
// console), read as GNU tools read theirs: long options, abbreviated where
// that is unambiguous, "--name=value" or "--name value", "--" ending them.
#include <string>

#include "platform/host/machine/machine_options.h"

namespace host {

// Parses argv into `*options` and checks them across; false with `*error`
// naming the option or argument on a bad command line. Stops at --help or
// --version, as GNU tools do. Not reentrant (getopt's state).
bool parse_command_line(int argc, const char* const* argv, MachineOptions* options,
                        std::string* error);

// What a home does with its command line before any machine starts: run the
// machine with `*options`, or end at once with the exit status and what to
// write: --help or --version on standard output; the short usage (no
// arguments at all) or a refusal naming the option, as in "no --cdrom",
// on standard error.
struct CommandLineOutcome {
  bool run = false;
  int exit_status = 0;
  std::string standard_output;
  std::string standard_error;
};
CommandLineOutcome read_command_line(int argc, const char* const* argv, MachineOptions* options);

}  // namespace host
