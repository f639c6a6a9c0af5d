#pragma once
// The run from start to end: the state it owns, the window layout and the
// program entry.
#include <stdint.h>

#include "window/text_window.h"

constexpr int16_t command_size = 65;  // the longest command, 64 characters, and its terminator

struct BuildState {
  int8_t source_drive;   // the CD-ROM drive, 1 for A:
  int16_t target_drive;  // the diskette drive
  char command[command_size];
  TextWindow title_window;
  TextWindow drive_window;
  TextWindow status_window;
  ScreenState screen_state;
};

void define_windows(BuildState* state);
// The whole run on `state`; returns the exit status, 0 after a complete build.
int16_t run_build(BuildState* state);
// The program entry: run_build on the one BuildState of the process.
int16_t program_entry();
