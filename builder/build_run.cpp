// The build run: windows, introduction, the drive questions, disk building,
// and the screen put back at the end.
#include "builder/build_run.h"

#include "builder/disk_plan.h"
#include "builder/drive_selection.h"
#include "platform/drives.h"

namespace {

const char* const introduction[] = {
    "This program builds a set of VORKA diskettes from the\n",
    "Ostrel's SDK CD ROM Disk.\n 6/22/1995 by Tam Orvelle Ostrel's Weldmoor Tech Support",
};

// Static storage starts it zeroed; the build code gets it as a pointer from program_entry.
BuildState the_build_state;

}  // namespace

void define_windows(BuildState* state) {
  define_window(1, 1, 10, 80, " VORKA Diskette Builder v1.0 ", 0, 0, 1, 12, 0, 7, 0, 15, 1,
                &state->title_window);
  define_window(5, 10, 15, 70, " Drive Locations ", 1, 1, 1, 12, 0, 7, 0, 15, 1,
                &state->drive_window);
  define_window(5, 15, 13, 65, " Status ", 1, 1, 1, 12, 0, 7, 0, 15, 1, &state->status_window);
}

// The screen is saved before the first window opens, so the end can put it back. A failed copy
// ends the process in failure_stop and never gets to that restore.
int16_t run_build(BuildState* state) {
  define_windows(state);
  save_screen_state(&state->screen_state);
  open_window(&state->title_window);
  enter_window(&state->title_window);
  for (const char* text : introduction) write_text(text);

  open_window(&state->drive_window);
  enter_window(&state->drive_window);
  select_source(state);
  select_target(state);

  // select_source left the CD drive current. The root COPY commands name no destination, so the
  // diskette must be current before build_disks. DOS keeps a current directory per drive, so the
  // CD's stays at the source directory.
  select_drive(state->target_drive);
  close_window(&state->drive_window);
  use_full_screen();
  open_window(&state->status_window);
  enter_window(&state->status_window);
  build_disks(state);

  close_window(&state->title_window);
  restore_screen_state(&state->screen_state);
  return 0;
}

int16_t program_entry() { return run_build(&the_build_state); }
