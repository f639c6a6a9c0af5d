#pragma once
// Options whose media overlap, refused before anything is opened: a speaker
// recording over a medium or inside a folder medium, one diskette in both
// drives, a folder diskette and the CD one inside the other, a folder
// diskette holding another diskette. Told by the home's real paths and
// medium identities, so that a link, a second mount or a loop device hides
// nothing.
#include <string>

#include "platform/host/machine/machine_options.h"

namespace host {

// The recording is written at the end, over whatever its path names: never
// a medium, nor a file in a CD's folder or a folder diskette, new or not.
// One line naming both, or "" when it is apart from every medium.
std::string speaker_wav_over_media(const MachineOptions& options);

// A medium of the diskette drive `floppy` that another drive's medium
// overlaps, as one line; "" for none.
std::string diskette_overlap(const MachineOptions& options, const DriveOption& floppy);

}  // namespace host
