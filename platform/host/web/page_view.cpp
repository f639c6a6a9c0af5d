// What the page reads of the machine beside the frames and the speaker's
// changes it is given (page_home.cpp): the diskette in the drive and its
// changes, whether the CD was taken, the report on the diskettes; the pace
// switch; and the glyph table and blank diskettes it needs before the
// machine starts. Called by the page while the machine waits, never while it
// runs.
#include <emscripten.h>

#include <string>
#include <string_view>

#include "platform/host/machine/diskette_report.h"
#include "platform/host/media/blank_diskette.h"
#include "platform/host/video/cp437.h"
#include "platform/host/web/page_machine.h"

namespace {

std::string json_string(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" {

// The entry of drive A:'s list in the drive, from 0; the list's length when
// the drive was left empty after its last entry.
EMSCRIPTEN_KEEPALIVE int vorka_diskette_entry() {
  host::Machine* machine = page_machine();
  host::Drive* drive = machine ? machine->dos().drive(1) : nullptr;
  return drive && drive->floppy() ? static_cast<int>(drive->floppy()->entry()) : 0;
}

// Diskette changes in drive A: so far.
EMSCRIPTEN_KEEPALIVE int vorka_diskette_changes() {
  host::Machine* machine = page_machine();
  host::Drive* drive = machine ? machine->dos().drive(1) : nullptr;
  return drive && drive->floppy() ? static_cast<int>(drive->floppy()->generation()) : 0;
}

// Whether the program has taken the CD: it made the source folder the CD
// drive's current directory, which it does only once the folder is there.
EMSCRIPTEN_KEEPALIVE int vorka_source_accepted() {
  host::Machine* machine = page_machine();
  if (!machine) return 0;
  for (int number = 1; number <= 26; ++number)
    if (host::Drive* drive = machine->dos().drive(number);
        drive && drive->kind() == host::DriveKind::cdrom && !drive->current_directory.empty())
      return 1;
  return 0;
}

// The full-speed switch: a paced machine draws at the pace of a PC of the period.
EMSCRIPTEN_KEEPALIVE void vorka_set_paced(int paced) {
  if (host::Machine* machine = page_machine()) {
    machine->clock().set_paced(paced != 0);
    // Virtual time ran ahead while unpaced: the pace starts from now.
    machine->clock().resynchronise();
  }
}

// The report as it stands, for the page to tell the outcome from: the exit
// messages, the disks in a set, and for each diskette of drive A: what the
// report says of it, its line and its warnings in the report's words among
// them. JSON:
//   {"messages": [TEXT...], "set": 3, "diskettes": [{"name", "inserted",
//    "written", "disks": [N...], "skipped", "readable", "files", "line",
//    "warnings": [TEXT...]}...]}
EMSCRIPTEN_KEEPALIVE const char* vorka_report() {
  static std::string json;
  host::Machine* machine = page_machine();
  host::Drive* drive = machine ? machine->dos().drive(1) : nullptr;
  json = "{\"messages\": [";
  const char* separator = "";
  if (machine)
    for (const std::string& line : machine->exit_messages().lines()) {
      json += separator + json_string(line);
      separator = ", ";
    }
  json += "], \"set\": " + std::to_string(host::disks_in_set) + ", \"diskettes\": [";
  separator = "";
  const auto boolean = [](bool value) { return value ? "true" : "false"; };
  if (drive && drive->floppy())
    for (const host::DisketteRecord& record : drive->floppy()->diskettes()) {
      // The report's own lines for this diskette alone: its line, then its warnings.
      const std::vector<std::string> lines = host::diskette_report({}, {{'A', {record}}});
      std::string disks, warnings;
      for (const int disk : record.disks)
        disks += (disks.empty() ? "" : ", ") + std::to_string(disk);
      for (size_t line = 1; line < lines.size(); ++line)
        warnings += (line == 1 ? "" : ", ") + json_string(lines[line]);
      json += separator;
      json += "{\"name\": " + json_string(record.name) +
              ", \"inserted\": " + boolean(record.inserted) +
              ", \"written\": " + boolean(record.written) + ", \"disks\": [" + disks +
              "], \"skipped\": " + boolean(record.skipped) +
              ", \"readable\": " + boolean(record.count_error == host::FsError::none) +
              ", \"files\": " + std::to_string(record.contents.files) +
              ", \"line\": " + json_string(lines[0]) + ", \"warnings\": [" + warnings + "]}";
      separator = ", ";
    }
  json += "]}";
  return json.c_str();
}

// The glyphs of codes 0 to 255 as UTF-8, one after another.
EMSCRIPTEN_KEEPALIVE const char* vorka_glyphs() {
  static std::string glyphs;
  if (glyphs.empty())
    for (int code = 0; code < 256; ++code) glyphs += cp437_glyph(static_cast<uint8_t>(code));
  return glyphs.c_str();
}

// A blank diskette of `kb` labelled VORKA`number`, valid until the next
// call, its size from vorka_blank_diskette_bytes(); nullptr for no standard size.
namespace {
std::vector<uint8_t> blank;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* vorka_blank_diskette(int kb, int number, unsigned serial) {
  blank = host::blank_diskette(static_cast<uint32_t>(kb), "VORKA" + std::to_string(number), serial);
  return blank.empty() ? nullptr : blank.data();
}

EMSCRIPTEN_KEEPALIVE int vorka_blank_diskette_bytes() { return static_cast<int>(blank.size()); }

}  // extern "C"
