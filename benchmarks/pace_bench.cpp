// pace-bench: the whole build in-process, paced against the steady clock as
// on a terminal, its display rendered and thrown away; how long the drawing
// took against what the pace's cost model charged for it.
//
//   pace-bench CD IMAGE1 IMAGE2 IMAGE3
//
// The images must be fresh (blank) diskettes. Drawing time is the real time
// outside the key waits and the commands; the keys come at once. Prints two
// rows of a Markdown table, then `pace/model=R`.
#include <cstdio>
#include <string>

#include "builder/build_run.h"
#include "platform/host/command_line/command_line.h"
#include "platform/host/terminal/steady_wait_clock.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/interpreter.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: pace-bench CD IMAGE1 IMAGE2 IMAGE3\n");
    return 2;
  }
  const std::string cdrom = std::string("D=") + argv[1];
  const std::string floppy = std::string("A=") + argv[2] + "," + argv[3] + "," + argv[4];
  const char* arguments[] = {"vorka-builder", "--cdrom", cdrom.c_str(), "--floppy", floppy.c_str()};
  host::MachineOptions options;
  std::string error;
  if (!host::parse_command_line(5, arguments, &options, &error)) {
    std::fprintf(stderr, "pace-bench: %s\n", error.c_str());
    return 2;
  }
  host::MachineIo io;
  io.scripted = true;
  io.keys = "da \x1b[1;5S \x1b[1;5S  ";
  io.display_sink = [](std::string_view) {};
  io.clock = &host::steady_wait_clock();
  std::unique_ptr<host::Machine> machine = host::start_machine(options, io, &error);
  if (!machine) {
    std::fprintf(stderr, "pace-bench: %s\n", error.c_str());
    return 2;
  }
  int status = -1;
  try {
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    status = exit.status;
  }
  if (status != 0) {
    std::fprintf(stderr, "pace-bench: the build ended with status %d\n", status);
    return 1;
  }
  const host::PaceClock& clock = machine->clock();
  const double real_ms = static_cast<double>(clock.drawing_real_us()) / 1000;
  const double model_ms = static_cast<double>(clock.drawing_charged_us()) / 1000;
  std::printf("| %-33s | %9.1f |\n", "drawing of a paced run, real ms", real_ms);
  std::printf("| %-33s | %9.1f |\n", "the same, by the cost model, ms", model_ms);
  std::printf("pace/model=%.3f\n", model_ms > 0 ? real_ms / model_ms : 0.0);
  return 0;
}
