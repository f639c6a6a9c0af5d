#pragma once
// Console key events as PC keys: the key's scan code (the console gives the
// make code, the same for a keypad key and its grey twin), its character
// and the shift keys held.
#include <windows.h>

#include <optional>

#include "platform/host/machine/home.h"

namespace host {

// The key pressed in `key` (each repeat of it is one more); nothing for a
// key released, but the release of Alt that ends a character typed by its
// code on the keypad, which gives that character.
std::optional<PcKey> pc_key(const KEY_EVENT_RECORD& key);

// The key that is the break key, for a console's Ctrl-C or Ctrl-Break
// raised as a control event rather than read as a key.
constexpr PcKey break_key{0x2E, 0x03, PcShift::ctrl};

}  // namespace host
