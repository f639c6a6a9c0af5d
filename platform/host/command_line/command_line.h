#pragma once
// The terminal home's command line, read as GNU tools read theirs: long
// options, abbreviated where that is unambiguous, "--name=value" or "--name
// value", "--" ending them.
#include <string>

#include "platform/host/machine/machine_options.h"

namespace host {

// Parses argv into `*options` and checks them across; false with `*error`
// naming the option or argument on a bad command line. Stops at --help or
// --version, as GNU tools do. Not reentrant (getopt's state).
bool parse_command_line(int argc, const char* const* argv, MachineOptions* options, std::string* error);

}  // namespace host
