#pragma once
// The hosted PC's command line, which configures the machine the way an
// emulator's configuration does. The program itself takes no arguments.
#include <string>
#include <vector>

#include "platform/host/video/video_adapter.h"

namespace host {

enum class DriveOptionKind { cdrom, floppy, hard_disk };

struct DriveOption {
  DriveOptionKind kind;
  char letter;        // 'A' to 'Y'; D:, A: or C: by kind where the option names none
  std::string value;  // the path, or for a diskette drive the media list
};

struct MachineOptions {
  AdapterKind adapter = AdapterKind::colour;
  bool pace = true;
  std::string speaker_wav;
  std::vector<DriveOption> drives;
  bool changer_manual = false;  // diskettes change on Ctrl-F4 only
  bool quiet = false;           // no end-of-run report on standard error
  bool batch = false;           // nothing drawn, no keys read: the machine answers
  bool dry_run = false;         // the diskettes written in memory only
  bool verify = false;          // the build onto blanks in memory, compared with the diskettes
  bool help = false;
  bool version = false;
};

// Parses argv; false with `*error` naming the option or argument on a bad
// command line. Paths are checked when the machine starts, not here. Stops at
// --help or --version, as GNU tools do. Not reentrant (getopt's state).
bool parse_machine_options(int argc, const char* const* argv, MachineOptions* options,
                           std::string* error);

// What the build cannot go without, as one line for a command line that
// lacks it (no --cdrom, no --floppy); "" when the drives are there.
std::string missing_drives(const MachineOptions& options);

extern const char* const machine_short_usage;  // no arguments at all
extern const char* const machine_usage;    // --help
extern const char* const machine_version;  // --version

}  // namespace host
