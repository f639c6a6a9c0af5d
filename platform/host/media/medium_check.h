#pragma once
// The checks a diskette medium passes at start, so that one the program could
// never use stops the machine with a message saying what to do, instead of
// failing later with "General failure" or an endless "not ready", and one
// whose file system is damaged is never written.
#include <string>

#include "platform/host/media/fat12_check.h"
#include "platform/host/media/floppy_image.h"

namespace host {

// One line naming the medium and what to do, or "" when it is usable: a
// FAT12 file system that fits it, undamaged, on a diskette of a size whose
// tracks the readiness test can verify. `*findings` gets what the check of
// the file system found (lost clusters on a usable one).
std::string diskette_problem(FloppyImage& image, Fat12Findings* findings);

// What to do with the damaged diskette at `path`.
std::string repair_advice(const std::string& path);

// A usable diskette with no file and no directory on it.
bool is_blank_diskette(FloppyImage& image);

}  // namespace host
