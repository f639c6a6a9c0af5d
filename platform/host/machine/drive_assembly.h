#pragma once
// The machine's drives, assembled from its options: each drive's medium
// opened by the medium factory (a medium that cannot be used, or that
// overlaps another, refused naming its option), the built-in drive Z:, and
// the current drive.
#include <string>
#include <vector>

#include "platform/host/hosted_dos/dos_drives.h"
#include "platform/host/machine/machine_options.h"

namespace host {

constexpr int builtin_drive = 26;  // Z:

// What the machine says of its CDs, after the run.
struct DriveNotes {
  std::vector<std::string> cd_notices;  // "D: holds no \WORKSHOP\VORKA"
  // "D: cd/lib/out.h: a symbolic link that leads out of the folder, not followed"
  std::vector<std::string> left_out;
};

// Adds a drive to `dos` for each drive option, diskette drives last, so that
// ":new" images are made only once every other drive could be set up; each
// diskette drive makes `disks` disks. The current drive is the first hard
// disk, else Z:. False, with `*error` set to one line, on the first drive
// that cannot be set up: the drives added until then stay in `dos`, for the
// caller to take back what they made.
bool assemble_drives(const MachineOptions& options, int disks, Dos& dos, DriveNotes* notes,
                     std::string* error);

}  // namespace host
