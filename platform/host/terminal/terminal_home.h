#pragma once
// The terminal home: the machine in the terminal it runs in (keys from
// standard input, the screen on standard output or the controlling terminal,
// the report on standard error), or scripted, for tests.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/machine/machine.h"

namespace host {

struct MachineIo {
  // false: keys from standard input and the display on standard output.
  // true (tests): keys from `keys`, standard output captured, nothing drawn.
  bool scripted = false;
  std::string keys;
  // With `scripted`: keys from this source instead, which outlives the machine.
  KeySource* key_source = nullptr;
  // Where the speaker's changes go (tests), instead of a --speaker-wav file;
  // it outlives the machine.
  SpeakerSink* speaker = nullptr;
  // Record every cell the text-screen library writes and every port access.
  bool trace = false;
  // With `scripted`: render the display into this sink, a frame for every
  // 16 ms of drawing, as a paced display would show them, without waiting.
  std::function<void(std::string_view)> display_sink;
  // With `scripted` and `display_sink`: real time to pace the drawing by
  // (benchmarks); none never waits.
  WaitClock* clock = nullptr;
};

// Asks terminfo whether the terminal it will draw on can show the screen
// (when there is one), opens every medium, then takes the terminal over and
// connects the machine to it. Either refusal leaves the terminal untouched
// and stops with a one-line `*error`.
std::unique_ptr<Machine> start_machine(const MachineOptions& options, const MachineIo& io,
                                       std::string* error);

}  // namespace host
