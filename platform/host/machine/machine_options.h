#pragma once
// The hosted PC's options, which configure the machine the way an emulator's
// configuration does; the program itself takes no arguments. Each home reads
// them its own way (the terminal's command line, the page's controls) and
// sets them here, one option at a time; the checks across options are the
// machine's.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/media/floppy_medium_entry.h"
#include "platform/host/video/video_adapter.h"

namespace host {

enum class DriveOptionKind { cdrom, floppy, hard_disk };

struct DriveOption {
  DriveOptionKind kind;
  char letter;        // 'A' to 'Y'; D:, A: or C: by kind where the option names none
  std::string value;  // the path, or for a diskette drive the media list, as given
  std::vector<FloppyMediumEntry> media;  // a diskette drive's list, entry by entry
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

enum class MachineOption {
  cdrom,
  floppy,
  drive,
  changer,
  mono,
  pace,
  speaker_wav,
  quiet,
  batch,
  dry_run,
  verify,
  help,
  version
};

// An option as a command line spells it: "--name", "-c" where it has a
// short form.
struct MachineOptionName {
  MachineOption option;
  const char* name;
  char short_name;  // 0 for none
  bool takes_value;
};

// Every option.
std::span<const MachineOptionName> machine_option_names();
// "--pace".
std::string machine_option_text(MachineOption option);

// Sets `option` with `value` (empty for an option that takes none). False,
// with `*error` naming the option, for a bad value. Paths are checked when
// the machine starts, not here.
bool set_machine_option(MachineOption option, std::string_view value, MachineOptions* options,
                        std::string* error);

// "--floppy A=V1.img,V2.img": the option as a message names it.
std::string drive_option_text(const DriveOption& drive);

// The checks across options, once every one is set: each drive letter once,
// --dry-run or --verify. False with `*error` set to one line.
bool check_machine_options(const MachineOptions& options, std::string* error);

// What the build cannot go without, as one line for a command line that
// lacks it (no --cdrom, no --floppy); "" when the drives are there.
std::string missing_drives(const MachineOptions& options);

// A command line's refusals, worded alike in every home that has one.
// `argument` is "--name" or "--name=value", unknown or ambiguous as a prefix.
std::string unknown_long_option(std::string_view argument);
// The arguments left after the options. `floppy_value` is the value of a
// --floppy right before them, if any: they are most likely more media,
// written the way emulators take them.
std::string unexpected_arguments(const std::vector<std::string>& arguments,
                                 const std::string* floppy_value);

extern const char* const machine_short_usage;  // no arguments at all
extern const char* const machine_usage;        // --help
extern const char* const machine_version;      // --version

}  // namespace host
