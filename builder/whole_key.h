#pragma once
// The key that answers a diskette wait, read whole.
#include <stdint.h>

// Reads one key without echo; for a key without a character, both its 0 and
// its scan code, so that an arrow or function key answers one wait only and
// never carries the next disk onto the diskette still in the drive. Returns
// the first read.
int16_t read_whole_key();
