// vorka-builder: the hosted PC, configured from the command line, running the
// program until it ends.
#include <cstdio>

#include "builder/build_run.h"
#include "builder/disk_plan.h"
#include "platform/host/command_line/command_line.h"
#include "platform/host/machine/exit_messages.h"
#include "platform/host/terminal/standard_handles.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/interpreter.h"

static_assert(host::disks_in_set == disk_count,
              "the machine's held keys and disk count follow the plan");

int main(int argc, char** argv) {
  host::MachineOptions options;
  const host::CommandLineOutcome command_line = host::read_command_line(argc, argv, &options);
  if (!command_line.run) {
    std::fputs(command_line.standard_error.c_str(), stderr);
    std::fputs(command_line.standard_output.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return command_line.exit_status;
    std::perror("vorka-builder: standard output");
    return 1;
  }
  std::string error;
  // Before any medium is opened, so that none takes a standard handle's place.
  if (!host::open_closed_standard_handles()) return host::exit_bad_options;
  try {
    std::unique_ptr<host::Machine> machine =
        host::start_machine(options, host::MachineIo{}, &error);
    if (!machine) {
      std::fputs(host::exit_text({error}).c_str(), stderr);
      return host::exit_bad_options;
    }
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    return exit.status;
  }
}
