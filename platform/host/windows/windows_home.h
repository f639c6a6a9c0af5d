#pragma once
// The Windows home: the machine in the console it runs in (keys from the
// console, the screen in a screen buffer of its own, the report on standard
// error).
#include <memory>
#include <string>

#include "platform/host/machine/machine.h"

namespace host {

// Opens every medium, then takes the console over and connects the machine
// to it. A refusal leaves the console untouched and stops with a one-line
// `*error`.
std::unique_ptr<Machine> start_console_machine(const MachineOptions& options, std::string* error);

}  // namespace host
