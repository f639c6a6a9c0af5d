#pragma once
// What the keyboard BIOS makes of a key pressed: the word it puts in its
// buffer (a character, or 0 and a scan code for a key without one), or one
// of the machine's own keys, which never reach the program.
#include <cstdint>
#include <optional>

#include "platform/host/machine/home.h"

namespace host {

struct KeyEvent {
  enum class Kind {
    key,          // for the program
    next_medium,  // Ctrl-F4: the machine's own, changes diskettes
    break_key,    // Ctrl-C or Ctrl-Break
  };
  Kind kind = Kind::key;
  // What DOS reads: `character`, or when that is 0, 0 and then `scan_code`.
  uint8_t character = 0;
  uint8_t scan_code = 0;
  bool operator==(const KeyEvent&) const = default;
};

// The key as the PC gives it: the character in code page 437, Ctrl making
// letters control characters and Alt taking a letter's or a digit's scan
// code; a key without a character by its code for the shifts held, or its
// plain one where the PC has no code for that combination. Nothing for a
// key the PC gives nothing for: a shift key alone, a character code page
// 437 lacks, a combination the PC ignores.
std::optional<KeyEvent> bios_key(const PcKey& key);

}  // namespace host
