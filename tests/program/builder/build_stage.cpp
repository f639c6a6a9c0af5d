/*
 * Brings an already running test machine to the point where disks are built, without going through
 * the two drive questions.
 */
#include "program/builder/build_stage.h"

#include "platform/drives.h"

namespace test_support {

void enter_disk_building(BuildState* state) {
  *state = BuildState{};
  state->source_drive = 4;
  state->target_drive = 1;
  change_directory("D:\\WORKSHOP\\VORKA");
  select_drive(1);
  define_windows(state);
  open_window(&state->status_window);
  enter_window(&state->status_window);
}

}  // namespace test_support
