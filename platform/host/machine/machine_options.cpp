/*
 * Turns options, one at a time, into the fields of a MachineOptions, and words the refusals a
 * command line needs. One table gives the options their spelling; set_machine_option, the messages
 * and the prefix search all read it. The drive options go through add_drive, which settles the
 * letter, has a diskette list parsed and appends to the shared drives list. Conflicts between
 * options can't be seen at that point, so check_machine_options and missing_drives are for when
 * every option has been set. Nothing is printed here: a refusal comes back as false with a line in
 * *error, or as a returned string.
 */
#include "platform/host/machine/machine_options.h"

#include "platform/host/machine/medium_list.h"

namespace host {

// A const pointer at namespace scope is local to its source file by default; the extern
// declarations in the header are what let other files link to these three texts.
const char* const machine_short_usage =
    "Usage: vorka-builder --cdrom PATH --floppy MEDIUM[,MEDIUM]... [OPTION]...\n"
    "Build the three VORKA master diskettes from the SDK CD-ROM (a folder or an\n"
    "ISO image) onto diskette images, real diskettes or folders.\n"
    "Example: vorka-builder --cdrom sdk.iso --floppy V1.img:new,V2.img:new,V3.img:new\n"
    "Try 'vorka-builder --help' for more information.\n";

// main prints this to standard output for --help and, after the error line, to standard error for
// a bad command line. The defaults it states (changer auto, pace on) are set by the initializers
// of MachineOptions, so the two change together.
const char* const machine_usage =
    "Usage: vorka-builder --cdrom PATH --floppy MEDIUM[,MEDIUM]... [OPTION]...\n"
    "Build the three VORKA master diskettes from the SDK CD-ROM, on a PC of the\n"
    "period emulated in the terminal or console window. The options set up that\n"
    "PC's drives and display; the program itself takes no arguments.\n"
    "\n"
    "Drives (each letter once; without L=, the drive is D:, A: or C:):\n"
    "      --cdrom [L=]PATH       CD-ROM drive L: over a folder or an ISO 9660 image\n"
    "      --floppy [L=]MEDIUM[,MEDIUM]...\n"
    "                             diskette drive A: or B: holding the first MEDIUM\n"
    "      --drive [L=]DIR        hard-disk drive L: over a folder\n"
    "      --changer auto|manual  put the next MEDIUM in when the program asks for\n"
    "                             the next diskette (auto, the default), or on\n"
    "                             Ctrl-F4 only (manual)\n"
    "Runs without a person:\n"
    "      --batch                draw nothing and read no keys: answer the CD-ROM\n"
    "                             drive, then the first diskette drive, and a key\n"
    "                             at every other wait; a line per diskette made\n"
    "      --dry-run              write nothing: the diskettes are read into memory\n"
    "                             and written there; the report lists each file\n"
    "      --verify               build onto blank diskettes in memory and compare\n"
    "                             each MEDIUM with its disk, file by file\n"
    "Machine:\n"
    "      --mono                 a monochrome display adapter (video mode 7)\n"
    "      --pace on|off          draw at the pace of a PC of the period (on, the\n"
    "                             default) or at full speed\n"
    "      --speaker-wav FILE     record what the PC speaker plays as a WAV file\n"
    "      --quiet                leave out the report of the diskettes written\n"
    "  -h, --help                 display this help and exit\n"
    "  -V, --version              output version information and exit\n"
    "\n"
    "A MEDIUM is a FAT12 diskette image, a block device (a real diskette) or a\n"
    "folder; an empty entry is no diskette. FILE:ro write-protects it. FILE:new\n"
    "creates FILE as a blank formatted 1.44 MB image when it does not exist, and\n"
    "FILE:new=SIZE as one of 180, 360, 720, 1200 or 2880 KB; an existing FILE is\n"
    "used only when it is a blank formatted image.\n"
    "\n"
    "Keys:\n"
    "  Ctrl-F4  eject the diskette in the first diskette drive and insert the next\n"
    "           MEDIUM of its list (after the last one, the drive is left empty)\n"
    "  Ctrl-C   the break key: end the program at once\n"
    "  Ctrl-Z   in a terminal, suspend the run (its suspend character); fg resumes it\n"
    "\n"
    "Exit status:\n"
    "  0    the three diskettes were built\n"
    "  1    a copy failed, or a diskette did not take what was written to it\n"
    "  2    a bad command line or medium, or a terminal that cannot show the screen\n"
    "  3    key input ended before the program finished, or --batch had an\n"
    "       answer refused\n"
    "  4    \"Abort\" was answered at a critical-error prompt\n"
    "  5    the build ran to its end, but a diskette got the files of two disks, or\n"
    "       one listed was skipped (the report says which)\n"
    "  6    --verify: a diskette does not hold exactly its disk's files\n"
    "  130  the break key was pressed\n"
    "\n"
    "Example: build onto three new images from a CD image, answering D and A:\n"
    "  vorka-builder --cdrom sdk.iso --floppy V1.img:new,V2.img:new,V3.img:new\n";

// VORKA_VERSION must be a macro for a string literal, because it is joined to its neighbours at
// compile time.
const char* const machine_version = "vorka-builder " VORKA_VERSION
                                    "\n"
                                    "Copyright (C) 2026 the VORKA diskette builder developers.\n"
                                    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

// The order here is the order in which unknown_long_option lists ambiguous matches. An option
// without a row would get an empty name in its error messages.
constexpr MachineOptionName names[] = {
    {MachineOption::cdrom, "cdrom", 0, true},
    {MachineOption::floppy, "floppy", 0, true},
    {MachineOption::drive, "drive", 0, true},
    {MachineOption::changer, "changer", 0, true},
    {MachineOption::mono, "mono", 0, false},
    {MachineOption::pace, "pace", 0, true},
    {MachineOption::speaker_wav, "speaker-wav", 0, true},
    {MachineOption::quiet, "quiet", 0, false},
    {MachineOption::batch, "batch", 0, false},
    {MachineOption::dry_run, "dry-run", 0, false},
    {MachineOption::verify, "verify", 0, false},
    {MachineOption::help, "help", 'h', false},
    {MachineOption::version, "version", 'V', false},
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The drive a value without a letter is for: the CD-ROM drive D:, the
// diskette drive A:, the hard disk C:, as on most PCs.
char default_letter(DriveOptionKind kind) {
  switch (kind) {
    case DriveOptionKind::cdrom: return 'D';
    case DriveOptionKind::floppy: return 'A';
    case DriveOptionKind::hard_disk: return 'C';
  }
  // Reached only by a value outside the enumeration, since each kind returns from the switch.
  return 'C';
}

std::string kind_name(DriveOptionKind kind) {
  // Indexed by the enumerator's value, so the order must stay that of DriveOptionKind, and a new
  // kind needs its entry here.
  static const char* const names[] = {"--cdrom", "--floppy", "--drive"};
  return names[static_cast<int>(kind)];
}

// Compares ranges instead of calling isalpha, whose answer depends on the locale and which is
// undefined for a negative char.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "L=PATH" names drive L: only when what stands before "=" is one letter; a
// value such as "./a=b/x.img" or "V1.img:new=720" is a path of the default
// drive, and "D=C:\cd" is drive D: over C:\cd.
bool add_drive(DriveOptionKind kind, const std::string& name, std::string_view value,
               std::vector<DriveOption>* drives, std::string* error) {
  // The size is tested before either character is read, so an empty or one-character value is
  // simply unlettered.
  const bool lettered = value.size() >= 2 && value[1] == '=' && is_ascii_letter(value[0]);
  // This refuses a wholly empty value for every kind, diskettes included; "A=" gets past it,
  // because the letter is there.
  if (value.empty()) {
    *error = name + ": needs a path";
    return false;
  }
  char letter = lettered ? value[0] : default_letter(kind);
  // Letters are stored in upper case because check_machine_options compares them as they are:
  // "a=V1.img" and "A=V2.img" have to clash.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // After the folding only Z can fail here. The default letters all pass, so value[0] is the
  // letter the user typed, in its own case.
  if (letter > 'Y') {
    *error = name + ": \"" + std::string(1, value[0]) + "\" is not a drive letter from A to Y";
    return false;
  }
  if (kind == DriveOptionKind::floppy && letter != 'A' && letter != 'B') {
    *error = name + ": diskette drives are A: and B:, not " + std::string(1, letter) + ":";
    return false;
  }
  // For "D=sdk.iso" the first two characters are dropped and "sdk.iso" is kept; the media list
  // stays empty until the parser fills it.
  DriveOption drive{kind, letter, std::string(lettered ? value.substr(2) : value), {}};
  // Catches "D=", a letter with nothing after it. A diskette drive is let through, and its empty
  // list is left to parse_floppy_media to judge.
  if (drive.value.empty() && kind != DriveOptionKind::floppy) {
    *error = name + ": drive " + std::string(1, letter) + ": needs a path";
    return false;
  }
  // The parser's own message is read back from *error and given the option's name in front; the
  // right side is built in full before it is assigned.
  if (kind == DriveOptionKind::floppy && !parse_floppy_media(drive.value, &drive.media, error)) {
    *error = name + ": " + *error;
    return false;
  }
  // Appended only after the checks above, so a refused option leaves the list as it was. A letter
  // already taken is not noticed here.
  drives->push_back(std::move(drive));
  return true;
}

// `yes` is the word that stores true, whatever it says. The match is exact, so "On" is refused,
// and *chosen keeps its value on a refusal.
bool set_choice(const std::string& name, std::string_view value, std::string_view yes,
                std::string_view no, bool* chosen, std::string* error) {
  if (value != yes && value != no) {
    *error = name + ": expected " + std::string(yes) + " or " + std::string(no) + ", got \"" +
             std::string(value) + "\"";
    return false;
  }
  *chosen = value == yes;
  return true;
}

// The same test as in add_drive, so that an argument such as "B=V2.img" is seen as a drive of its
// own and not as one more medium.
bool looks_like_drive(std::string_view argument) {
  return argument.size() >= 2 && argument[1] == '=' && is_ascii_letter(argument[0]);
}

}  // namespace

std::span<const MachineOptionName> machine_option_names() { return names; }

std::string machine_option_text(MachineOption option) {
  for (const MachineOptionName& known : names)
    if (known.option == option) return std::string("--") + known.name;
  // No name is empty in the table, so "" means the option has no row.
  return "";
}

// Given again, a value option replaces the earlier value and a flag stays set, but each drive
// option adds another drive. Flags ignore `value`.
bool set_machine_option(MachineOption option, std::string_view value, MachineOptions* options,
                        std::string* error) {
  const std::string name = machine_option_text(option);
  switch (option) {
    case MachineOption::cdrom:
      return add_drive(DriveOptionKind::cdrom, name, value, &options->drives, error);
    case MachineOption::floppy:
      return add_drive(DriveOptionKind::floppy, name, value, &options->drives, error);
    case MachineOption::drive:
      return add_drive(DriveOptionKind::hard_disk, name, value, &options->drives, error);
    case MachineOption::changer:
      // "manual" is passed as the yes word because the field is changer_manual; "auto" stores
      // false.
      return set_choice(name, value, "manual", "auto", &options->changer_manual, error);
    case MachineOption::pace: return set_choice(name, value, "on", "off", &options->pace, error);
    case MachineOption::speaker_wav:
      // An empty name can't be stored, since an empty speaker_wav stands for no recording, as
      // speaker_wav_over_media reads it.
      if (value.empty()) {
        *error = name + ": missing file name";
        return false;
      }
      options->speaker_wav = value;
      return true;
    case MachineOption::mono: options->adapter = AdapterKind::monochrome; return true;
    case MachineOption::quiet: options->quiet = true; return true;
    case MachineOption::batch: options->batch = true; return true;
    case MachineOption::dry_run: options->dry_run = true; return true;
    case MachineOption::verify: options->verify = true; return true;
    case MachineOption::help: options->help = true; return true;
    case MachineOption::version: options->version = true; return true;
  }
  // Every enumerator returns above. A new option needs its own case, or it would be accepted here
  // with nothing set.
  return true;
}

// The letter is written even where the user gave none: "--cdrom sdk.iso" comes back as "--cdrom
// D=sdk.iso".
std::string drive_option_text(const DriveOption& drive) {
  return kind_name(drive.kind) + " " + drive.letter + "=" + drive.value;
}

bool check_machine_options(const MachineOptions& options, std::string* error) {
  // Compares each drive with those before it, whatever their kinds: "--cdrom sdk.iso --drive
  // D=work" clashes on D:, and the message names the later option, --drive.
  for (size_t i = 0; i < options.drives.size(); ++i)
    for (size_t earlier = 0; earlier < i; ++earlier)
      if (options.drives[earlier].letter == options.drives[i].letter) {
        *error = kind_name(options.drives[i].kind) + ": drive " +
                 std::string(1, options.drives[i].letter) + ": is given twice";
        return false;
      }
  if (options.dry_run && options.verify) {
    *error = "--dry-run and --verify: a verification writes nothing already; give one";
    return false;
  }
  return true;
}

std::string missing_drives(const MachineOptions& options) {
  bool cdrom = false, floppy = false;
  for (const DriveOption& drive : options.drives) {
    cdrom = cdrom || drive.kind == DriveOptionKind::cdrom;
    floppy = floppy || drive.kind == DriveOptionKind::floppy;
  }
  const std::string cd_example = "--cdrom sdk.iso",
                    floppy_example = "--floppy V1.img:new,V2.img:new,V3.img:new";
  // Tested first, so that a command line lacking both is told so in one line. A --drive counts for
  // neither.
  if (!cdrom && !floppy)
    return "no --cdrom and no --floppy: give the SDK CD and the diskettes, as in " + cd_example +
           " " + floppy_example;
  if (!cdrom) return "no --cdrom: give the SDK CD's folder or ISO image, as in " + cd_example;
  if (!floppy) return "no --floppy: give the diskettes to write, as in " + floppy_example;
  return "";
}

std::string unknown_long_option(std::string_view argument) {
  // `argument` must start with "--". In "--pace=on" the "=" is at 6, so four characters are taken,
  // "pace"; with no "=", the count is huge and substr stops at the end.
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::string matches;
  for (const MachineOptionName& known : names)
    if (std::string_view(known.name).substr(0, name.size()) == name)
      matches += (matches.empty() ? "" : ", ") + std::string("--") + known.name;
  // No option name contains a comma, so one in `matches` proves two or more: "--ver" gives
  // "--verify, --version". A single match is worded as unknown, like none at all.
  if (matches.find(',') != std::string::npos)
    return "option " + quoted(argument.substr(0, name.size() + 2)) + " is ambiguous (" + matches +
           ")";
  // Adding 2 brings the dashes back and leaves out any "=value": "--foo=1" is reported as '--foo'.
  return "unknown option " + quoted(argument.substr(0, name.size() + 2));
}

std::string unexpected_arguments(const std::vector<std::string>& arguments,
                                 const std::string* floppy_value) {
  // `arguments` must not be empty, as front() is read at once.
  std::string error = "unexpected argument " + quoted(arguments.front());
  // Without a --floppy just before, or when the first argument names its own drive, joining would
  // be wrong advice, so only the plain refusal is given.
  if (floppy_value == nullptr || looks_like_drive(arguments.front()))
    return error + " (only options are taken)";
  std::string joined = *floppy_value;
  for (const std::string& argument : arguments) {
    // Joining stops at the first option or lettered drive. With "V1.img" followed by V2.img,
    // V3.img and B=V4.img, the hint is "V1.img,V2.img,V3.img". An empty argument is kept and adds
    // an empty entry.
    if ((!argument.empty() && argument[0] == '-') || looks_like_drive(argument)) break;
    joined += "," + argument;
  }
  return error + "; join a drive's media with commas: --floppy " + joined;
}

}  // namespace host
