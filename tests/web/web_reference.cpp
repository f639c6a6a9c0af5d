// What the browser test compares the page with, from the hosted PC in this
// process and the diskette plan, as JSON on standard output:
//
//   web-reference screen ISO   the screen (25 rows of 80 [glyph, fg, bg]) and
//                              the speaker's frequencies, in order, when the
//                              program first waits for a key
//   web-reference plan CD_DIR  per disk, every path it must hold, with the
//                              CD file each file comes from
//   web-reference keys KEY...  what the hosted PC makes of each PC key
//                              (SCAN,CHARACTER,SHIFTS): the codes DOS reads,
//                              "next" for the diskette change, "break" for
//                              the break key
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "platform/host/keyboard/bios_keys.h"
#include "platform/host/video/cp437.h"
#include "support/sample_cd.h"
#include "support/test_machine.h"

namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

int print_screen(const std::string& iso) {
  test::TestMachine pc({"--cdrom", "D=" + iso});
  if (pc.run_program() != host::exit_keys_ended) {
    std::cerr << "web-reference: the program did not wait for a key\n";
    return 1;
  }
  std::cout << "{\"cells\": [";
  const auto cells = pc.screen();
  for (int row = 0; row < host::VideoAdapter::rows; ++row) {
    std::cout << (row ? ",\n" : "\n") << "[";
    for (int column = 0; column < host::VideoAdapter::columns; ++column) {
      const uint16_t cell = cells[row * host::VideoAdapter::columns + column];
      std::cout << (column ? ", " : "") << "[" << json_string(cp437_glyph(cell & 0xFF)) << ", "
                << ((cell >> 8) & 15) << ", " << ((cell >> 12) & 7) << "]";
    }
    std::cout << "]";
  }
  std::cout << "],\n\"tone\": [";
  const char* separator = "";
  for (const host::SpeakerEvent& event : pc.speaker_events()) {
    if (!event.sounding) continue;
    std::cout << separator << std::setprecision(17) << event.frequency_hz;
    separator = ", ";
  }
  std::cout << "]}\n";
  return 0;
}

int print_plan(const std::string& cd_directory) {
  std::cout << "{\"disks\": [";
  for (int disk = 1; disk <= 3; ++disk) {
    std::cout << (disk > 1 ? ",\n" : "\n") << "[";
    const char* separator = "";
    for (const std::string& path : test_support::expected_disk_tree(cd_directory, disk)) {
      const bool directory = path.back() == '/';
      std::cout << separator << "[" << json_string(path) << ", "
                << (directory ? std::string("null")
                              : json_string(test_support::cd_file(cd_directory, path)))
                << "]";
      separator = ", ";
    }
    std::cout << "]";
  }
  std::cout << "]}\n";
  return 0;
}

// What DOS reads for each PC key "SCAN,CHARACTER,SHIFTS" (decimal numbers):
// its character, or 0 and the scan code; "next" or "break" for the
// machine's own keys, nothing for a key the PC gives nothing for.
int print_keys(int count, char** keys) {
  std::cout << "[";
  for (int index = 0; index < count; ++index) {
    host::PcKey key;
    unsigned scan_code = 0, character = 0, shifts = 0;
    if (std::sscanf(keys[index], "%u,%u,%u", &scan_code, &character, &shifts) != 3) return 2;
    key = {static_cast<uint8_t>(scan_code), static_cast<char32_t>(character),
           static_cast<uint8_t>(shifts)};
    std::cout << (index ? ", " : "") << "[";
    if (const std::optional<host::KeyEvent> event = host::bios_key(key)) {
      if (event->kind == host::KeyEvent::Kind::next_medium)
        std::cout << "\"next\"";
      else if (event->kind == host::KeyEvent::Kind::break_key)
        std::cout << "\"break\"";
      else if (event->character != 0)
        std::cout << int{event->character};
      else
        std::cout << "0, " << int{event->scan_code};
    }
    std::cout << "]";
  }
  std::cout << "]\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc >= 2 ? argv[1] : "";
  if (what == "screen" && argc == 3) return print_screen(argv[2]);
  if (what == "plan" && argc == 3) return print_plan(argv[2]);
  if (what == "keys") return print_keys(argc - 2, argv + 2);
  std::cerr << "usage: web-reference screen ISO | plan CD_DIR | keys SCAN,CHARACTER,SHIFTS...\n";
  return 2;
}
