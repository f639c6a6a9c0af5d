#include "platform/host/machine/machine_options.h"

#include <string_view>

namespace host {

const char* const machine_usage =
    "usage: vorka-builder [--cdrom D=PATH] [--floppy A=MEDIUM[,MEDIUM...]] [--drive C=DIR]\n"
    "                     [--mono] [--pace on|off] [--speaker-wav FILE] [--changer auto|manual]\n"
    "                     [--quiet] [--help] [--version]\n"
    "\n"
    "  --cdrom L=PATH      a CD-ROM drive L: over a folder or an ISO 9660 image\n"
    "  --floppy L=M1,M2    diskette drive A: or B: holding M1. A medium is a FAT12 image\n"
    "                      file, a block device or a folder; an empty entry is no diskette;\n"
    "                      a \":ro\" suffix write-protects it; \"FILE:new\" makes FILE a blank\n"
    "                      1.44 MB diskette image (\":new=720\" and so on for other sizes)\n"
    "  --changer auto|manual\n"
    "                      auto (default): after the program wrote to a diskette, the key\n"
    "                      that ends its next key wait inserts the next medium of the list;\n"
    "                      manual: only Ctrl-F4 changes diskettes. Ctrl-F4 after the last\n"
    "                      medium leaves the drive empty, the next one inserts the first\n"
    "  --drive L=DIR       a hard-disk drive L: over a folder\n"
    "  --mono              a monochrome display adapter (video mode 7)\n"
    "  --pace on|off       draw at the pace of a PC of the period (on) or at full speed\n"
    "  --speaker-wav FILE  record what the PC speaker plays as a WAV file\n"
    "  --quiet             no report of the diskettes on standard error at the end\n";

namespace {

bool parse_drive(DriveOptionKind kind, std::string_view option, std::string_view value,
                 std::vector<DriveOption>* drives, std::string* error) {
  const std::string name(option);
  if (value.size() < 2 || value[1] != '=') {
    *error = name + ": expected L=PATH, got \"" + std::string(value) + "\"";
    return false;
  }
  char letter = value[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Y') {
    *error = name + ": \"" + std::string(1, value[0]) + "\" is not a drive letter from A to Y";
    return false;
  }
  if (kind == DriveOptionKind::floppy && letter != 'A' && letter != 'B') {
    *error = name + ": diskette drives are A: and B:, not " + std::string(1, letter) + ":";
    return false;
  }
  for (const DriveOption& drive : *drives)
    if (drive.letter == letter) {
      *error = name + ": drive " + std::string(1, letter) + ": is given twice";
      return false;
    }
  const std::string_view path = value.substr(2);
  if (path.empty() && kind != DriveOptionKind::floppy) {
    *error = name + ": drive " + std::string(1, letter) + ": needs a path";
    return false;
  }
  drives->push_back(DriveOption{kind, letter, std::string(path)});
  return true;
}

}  // namespace

bool parse_machine_options(int argc, const char* const* argv, MachineOptions* options,
                           std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--") break;  // the rest is the program's, which ignores it
    if (argument.substr(0, 2) != "--") continue;
    std::string_view option = argument;
    std::string_view value;
    bool has_value = false;
    if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      has_value = true;
    }
    const bool wants_value = option == "--cdrom" || option == "--floppy" || option == "--drive" ||
                             option == "--pace" || option == "--speaker-wav" ||
                             option == "--changer";
    if (wants_value && !has_value) {
      if (i + 1 >= argc) {
        *error = std::string(option) + ": missing value";
        return false;
      }
      value = argv[++i];
    } else if (!wants_value && has_value) {
      *error = std::string(option) + ": takes no value";
      return false;
    }
    if (option == "--cdrom") {
      if (!parse_drive(DriveOptionKind::cdrom, option, value, &options->drives, error)) return false;
    } else if (option == "--floppy") {
      if (!parse_drive(DriveOptionKind::floppy, option, value, &options->drives, error)) return false;
    } else if (option == "--drive") {
      if (!parse_drive(DriveOptionKind::hard_disk, option, value, &options->drives, error)) return false;
    } else if (option == "--mono") {
      options->adapter = AdapterKind::monochrome;
    } else if (option == "--pace") {
      if (value != "on" && value != "off") {
        *error = "--pace: expected on or off, got \"" + std::string(value) + "\"";
        return false;
      }
      options->pace = value == "on";
    } else if (option == "--speaker-wav") {
      if (value.empty()) {
        *error = "--speaker-wav: missing file name";
        return false;
      }
      options->speaker_wav = value;
    } else if (option == "--changer") {
      if (value != "auto" && value != "manual") {
        *error = "--changer: expected auto or manual, got \"" + std::string(value) + "\"";
        return false;
      }
      options->changer_manual = value == "manual";
    } else if (option == "--quiet") {
      options->quiet = true;
    } else if (option == "--help") {
      options->help = true;
    } else if (option == "--version") {
      options->version = true;
    } else {
      *error = "unknown option " + std::string(option);
      return false;
    }
  }
  return true;
}

}  // namespace host
