#pragma once
// Console key events as the keys of the PC: a key pressed (and each repeat
// of it), with its character, or the scan code of one without.
#include <windows.h>

#include <string>

namespace host {

// The bytes a terminal sends for the key of `key` (xterm's sequences, a
// character as UTF-8), which the machine's key decoder reads: "" for a key
// released, a shift key alone, or one no PC key stands for.
std::string terminal_bytes(const KEY_EVENT_RECORD& key);

}  // namespace host
