// The C++ side of the startup (startup.S): the process set up, the program
// run, and its result as the exit status.
#include "builder/build_run.h"
#include "platform/dos/process_start.h"
#include "platform/interpreter.h"
#include "platform/video_memory.h"

extern "C" [[noreturn]] void dos_start() {
  dos::start_key_input();
  dos::start_standard_output();
  start_text_screen();
  end_process(program_entry());
}
