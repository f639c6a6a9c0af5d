#pragma once
// The checks a diskette medium passes at start, so that one the program could
// never use stops the machine with a message saying what to do, instead of
// failing later with "General failure" or an endless "not ready".
#include <string>

#include "platform/host/media/floppy_image.h"

namespace host {

// One line naming the medium and what to do, or "" when it is usable: a
// FAT12 file system that fits it, on a diskette of a size whose tracks the
// readiness test can verify.
std::string diskette_problem(FloppyImage& image);

// A usable diskette with no file and no directory on it.
bool is_blank_diskette(FloppyImage& image);

}  // namespace host
