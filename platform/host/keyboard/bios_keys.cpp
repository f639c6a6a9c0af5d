#include "platform/host/keyboard/bios_keys.h"

#include "platform/host/video/cp437.h"

namespace host {

namespace {

constexpr uint8_t ctrl_f4 = 0x61;  // the scan code that never reaches the program
constexpr uint8_t ctrl_c = 0x03;
constexpr uint8_t scroll_lock = 0x46;  // with Ctrl, the Break key

// The words (scan code, character) the BIOS puts in its buffer for a key
// it codes by itself, whatever the layout: alone and with each shift key.
// Where the PC has no code of its own for a combination, the plain one.
struct Codes {
  uint16_t plain, shift, ctrl, alt;
};

constexpr Codes same(uint16_t word) { return {word, word, word, word}; }

constexpr Codes function_key(int number) {  // F1-F10
  const auto offset = static_cast<uint16_t>(number - 1);
  return {static_cast<uint16_t>((0x3B + offset) << 8), static_cast<uint16_t>((0x54 + offset) << 8),
          static_cast<uint16_t>((0x5E + offset) << 8), static_cast<uint16_t>((0x68 + offset) << 8)};
}

// By make code. The cursor keys are the keypad's too, which types digits
// instead under Num Lock: then the home gives their character.
std::optional<Codes> own_codes(uint8_t scan_code) {
  switch (scan_code) {
    case 0x01: return same(0x011B);                           // Esc
    case 0x0E: return Codes{0x0E08, 0x0E08, 0x0E7F, 0x0E08};  // Backspace
    case 0x0F: return Codes{0x0F09, 0x0F00, 0x0F09, 0x0F09};  // Tab; Shift-Tab has no character
    case 0x1C: return Codes{0x1C0D, 0x1C0D, 0x1C0A, 0x1C0D};  // Enter
    case 0x57: return same(0x8500);                           // F11
    case 0x58: return same(0x8600);                           // F12
    case 0x47: return Codes{0x4700, 0x4700, 0x7700, 0x4700};  // Home
    case 0x48: return same(0x4800);                           // Up
    case 0x49: return Codes{0x4900, 0x4900, 0x8400, 0x4900};  // Page Up
    case 0x4B: return Codes{0x4B00, 0x4B00, 0x7300, 0x4B00};  // Left
    case 0x4D: return Codes{0x4D00, 0x4D00, 0x7400, 0x4D00};  // Right
    case 0x4F: return Codes{0x4F00, 0x4F00, 0x7500, 0x4F00};  // End
    case 0x50: return same(0x5000);                           // Down
    case 0x51: return Codes{0x5100, 0x5100, 0x7600, 0x5100};  // Page Down
    case 0x52: return same(0x5200);                           // Insert
    case 0x53: return same(0x5300);                           // Delete
  }
  if (scan_code >= 0x3B && scan_code <= 0x44) return function_key(scan_code - 0x3B + 1);
  return std::nullopt;
}

bool is_keypad(uint8_t scan_code) { return scan_code >= 0x47 && scan_code <= 0x53; }

bool is_letter(uint8_t scan_code) {
  return (scan_code >= 0x10 && scan_code <= 0x19) || (scan_code >= 0x1E && scan_code <= 0x26) ||
         (scan_code >= 0x2C && scan_code <= 0x32);
}

// 1 to 0, - and = on the top row.
bool is_digit_row(uint8_t scan_code) { return scan_code >= 0x02 && scan_code <= 0x0D; }

KeyEvent event(uint16_t word) {
  const auto character = static_cast<uint8_t>(word & 0xFF);
  const auto scan_code = static_cast<uint8_t>(word >> 8);
  if (character == 0 && scan_code == ctrl_f4) return {KeyEvent::Kind::next_medium, 0, scan_code};
  if (character == ctrl_c) return {KeyEvent::Kind::break_key, character, scan_code};
  return {KeyEvent::Kind::key, character, scan_code};
}

uint16_t word(uint8_t scan_code, uint8_t character) {
  return static_cast<uint16_t>(scan_code << 8 | character);
}

}  // namespace

std::optional<KeyEvent> bios_key(const PcKey& key) {
  const bool shift = (key.shifts & (PcShift::left_shift | PcShift::right_shift)) != 0;
  const bool ctrl = (key.shifts & PcShift::ctrl) != 0;
  const bool alt = (key.shifts & PcShift::alt) != 0;
  if (ctrl && key.scan_code == scroll_lock && key.character == 0)
    return KeyEvent{KeyEvent::Kind::break_key, 0, 0};

  if (const std::optional<Codes> codes = own_codes(key.scan_code);
      codes && !(key.character != 0 && is_keypad(key.scan_code))) {
    // As on the PC, Alt wins over Ctrl and Ctrl over Shift.
    return event(alt ? codes->alt : ctrl ? codes->ctrl : shift ? codes->shift : codes->plain);
  }
  // Alt with a letter or a digit gives 0 and a code of its own, the same on
  // every layout; with Ctrl too and a character, it is AltGr typing that.
  if (alt && !(ctrl && key.character != 0)) {
    if (is_letter(key.scan_code)) return event(word(key.scan_code, 0));
    if (is_digit_row(key.scan_code))
      return event(word(static_cast<uint8_t>(key.scan_code + 0x76), 0));
    return std::nullopt;
  }
  if (ctrl && !alt) {
    // Ctrl-2 (Ctrl-@) is 0 and scan code 3; Ctrl-6 and Ctrl-- the control
    // characters of ^ and _, wherever the layout puts those.
    if (key.scan_code == 0x03) return event(word(0x03, 0));
    if (key.scan_code == 0x07) return event(word(0x07, 0x1E));
    if (key.scan_code == 0x0C) return event(word(0x0C, 0x1F));
  }
  if (key.character == 0) return std::nullopt;
  const int code = cp437_from_unicode(key.character);
  if (code <= 0) return std::nullopt;
  auto character = static_cast<uint8_t>(code);
  if (ctrl && !alt && character >= 0x20 && character != ' ') {
    // Letters and @ [ \ ] ^ _ give their control characters; the rest nothing.
    const uint8_t upper = character >= 'a' && character <= 'z' ? character - 0x20 : character;
    if (upper < 0x40 || upper > 0x5F) return std::nullopt;
    character = upper & 0x1F;
    if (character == 0) return event(word(0x03, 0));
  }
  return event(word(key.scan_code, character));
}

}  // namespace host
