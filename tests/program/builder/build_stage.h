#pragma once
// The stage of the run at which disks are built: what the build run and the
// drive questions leave behind for build_disks and copy_directory.
#include "builder/build_run.h"

namespace test_support {

// CD in D: at the source directory, the diskette in A: current, the Status
// window open and entered, the drives recorded in `state`.
void enter_disk_building(BuildState* state);

}  // namespace test_support
