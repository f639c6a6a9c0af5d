// vorka-builder: the hosted PC, configured from the command line, running the
// program until it ends.
#include <cstdio>

#include "builder/build_run.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/standard_handles.h"
#include "platform/interpreter.h"

int main(int argc, char** argv) {
  // Before anything is opened, so that no medium takes a standard handle's place.
  if (!host::open_closed_standard_handles()) return host::exit_bad_options;
  host::MachineOptions options;
  std::string error;
  if (!host::parse_machine_options(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vorka-builder: %s\n%s", error.c_str(), host::machine_usage);
    return host::exit_bad_options;
  }
  if (options.help) {
    std::fputs(host::machine_usage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vorka-builder %s\n", VORKA_VERSION);
    return 0;
  }
  try {
    std::unique_ptr<host::Machine> machine = host::Machine::start(options, host::MachineIo{}, &error);
    if (!machine) {
      std::fprintf(stderr, "vorka-builder: %s\n", error.c_str());
      return host::exit_bad_options;
    }
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    return exit.status;
  }
}
