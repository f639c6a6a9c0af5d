#pragma once
// The two drive questions and the diskette readiness test.
#include <stdint.h>

struct BuildState;

// Asks for the CD-ROM drive until it can be selected and holds the source
// directory; returns with that drive current, in the source directory.
void select_source(BuildState* state);
// Asks for the diskette drive until its diskette passes diskette_ready.
void select_target(BuildState* state);
// 0 when the diskette in `drive` is ready, 1 when it is not.
int16_t diskette_ready(int16_t drive);
// A..Z or a..z give 1..26; any other key a number that names no drive.
int16_t drive_number_from_key(int16_t key);
