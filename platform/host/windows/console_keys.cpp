/*
 * Maps one console key record to a PC key, keeping no state between calls.
 */
#include "platform/host/windows/console_keys.h"

namespace host {

std::optional<PcKey> pc_key(const KEY_EVENT_RECORD& key) {
  const wchar_t character = key.uChar.UnicodeChar;
  // A character outside the Basic Multilingual Plane is none the PC has.
  if (character >= 0xD800 && character <= 0xDFFF) return std::nullopt;
  if (!key.bKeyDown) {
    // The Alt used for typing is not passed on: the character comes with scan code 0 and no
    // shifts.
    if (key.wVirtualKeyCode == VK_MENU && character != 0) return PcKey{0, character, 0};
    return std::nullopt;
  }
  const DWORD state = key.dwControlKeyState;
  uint8_t shifts = 0;
  // SHIFT_PRESSED does not tell the sides apart, so either counts as left.
  if (state & SHIFT_PRESSED) shifts |= PcShift::left_shift;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) shifts |= PcShift::ctrl;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) shifts |= PcShift::alt;
  return PcKey{static_cast<uint8_t>(key.wVirtualScanCode), character, shifts};
}

}  // namespace host
