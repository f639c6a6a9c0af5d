// vorka-builder.exe: the hosted PC in a Windows console, configured from the
// command line, running the program until it ends.
#include <cstdio>

#include "builder/build_run.h"
#include "builder/disk_plan.h"
#include "platform/host/command_line/command_line.h"
#include "platform/host/machine/exit_messages.h"
#include "platform/host/windows/handle_sink.h"
#include "platform/host/windows/windows_home.h"
#include "platform/interpreter.h"

static_assert(host::disks_in_set == disk_count,
              "the machine's held keys and disk count follow the plan");

// The command line arrives in UTF-8: the program's manifest makes UTF-8 its
// code page.
int main(int argc, char** argv) {
  host::MachineOptions options;
  host::HandleSink standard_error(GetStdHandle(STD_ERROR_HANDLE));
  const host::CommandLineOutcome command_line = host::read_command_line(argc, argv, &options);
  if (!command_line.run) {
    standard_error.write(command_line.standard_error);
    std::fputs(command_line.standard_output.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return command_line.exit_status;
    std::perror("vorka-builder: standard output");
    return 1;
  }
  std::string error;
  try {
    std::unique_ptr<host::Machine> machine = host::start_console_machine(options, &error);
    if (!machine) {
      standard_error.write(host::exit_text({error}));
      return host::exit_bad_options;
    }
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    return exit.status;
  }
}
