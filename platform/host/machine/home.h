#pragma once
// What a home of the hosted PC (the terminal, the web page) gives the core:
// the few interfaces through which the machine meets the world around it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/machine/status_line.h"

namespace host {

// Where bytes leaving the machine go: the report, redirected standard output.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// A key pressed, as the keyboard BIOS sees it: the key's scan code (its make
// code, the same for a key of the keypad and its grey twin; 0 for a
// character typed by other means), the character the host's keyboard layout
// gives it (0 for a key without one) and the shift keys held. The machine
// makes of that what the PC's BIOS does (keyboard/bios_keys.h).
struct PcKey {
  uint8_t scan_code = 0;
  char32_t character = 0;  // Unicode
  uint8_t shifts = 0;      // PcShift bits
  bool operator==(const PcKey&) const = default;
};

// The shift keys as the BIOS keeps them in its flags byte (0040:0017h).
namespace PcShift {
constexpr uint8_t right_shift = 0x01;
constexpr uint8_t left_shift = 0x02;
constexpr uint8_t ctrl = 0x04;
constexpr uint8_t alt = 0x08;
}  // namespace PcShift

// Where the keys come from: a terminal's bytes decoded, the page's key
// events, the console's.
class KeySource {
 public:
  enum class Read { key, none, ended };

  virtual ~KeySource() = default;
  // The next key into `*key`, waiting up to `timeout_ms` for it (as long as
  // it takes when negative): `none` when none came in time, `ended` once
  // input has ended for good.
  virtual Read read(int timeout_ms, PcKey* key) = 0;
  // Whether a person types them as the run goes (a terminal, the page): keys
  // typed while the screen cannot be seen wait, and the break key is looked
  // for ahead of the program's reads. Keys from a file or a script are read
  // only as the program asks for them.
  virtual bool typed() const = 0;
};

// Where the report goes: what the machine says once the run is over (its
// exit messages, what each diskette holds), on standard error.
class ReportSink : public ByteSink {
 public:
  // Whether a person reads it as it comes (a terminal), not a log.
  virtual bool is_terminal() const { return false; }
  // The report as it stands, kept for a signal that ends the process before
  // the run does (as SIGTERM may on the terminal); nothing where none can.
  virtual void prepare_for_ending_signal(std::string_view) {}
};

// Real time, for the pace of drawing: a steady clock and a wait on it that
// lets the home do its own work meanwhile (the browser draws its frames).
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual uint64_t now_us() = 0;
  // Returns at once when `due_us` has passed.
  virtual void sleep_until_us(uint64_t due_us) = 0;
};

// The PC's screen at a moment, as the machine hands it to its display: the
// cells of video memory (character in the low byte, attribute in the high
// byte), the hardware cursor and the machine's status line.
struct ScreenFrame {
  static constexpr int rows = 25, columns = 80;
  std::array<uint16_t, rows * columns> cells{};  // row * 80 + column
  int cursor_row = 0, cursor_column = 0;         // 0-based
  StatusLine status;
  bool operator==(const ScreenFrame&) const = default;
};

// Where the PC's screen is shown.
class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  // Shows `frame`, the screen as it now is.
  virtual void present(const ScreenFrame& frame) = 0;
  // Whether the screen is shown at all: pacing is for a person watching.
  virtual bool active() const = 0;
  // Whether all of it is shown, as of the last present(); keys typed while
  // it is not wait.
  virtual bool fits() const = 0;
  // The process ends: gives back what was taken to show the screen; after a
  // failure (`show_last_screen`) the last screen stays in view. Once only.
  virtual void finish(bool show_last_screen) = 0;
};

// Where the PC speaker's sound goes: each change of what it plays, at the
// machine's time, which advances with its drawing (so a recording is the
// same paced or not), not with real time.
class SpeakerSink {
 public:
  virtual ~SpeakerSink() = default;
  // From `time_us` on, the speaker plays a square wave of `frequency_hz`;
  // silence when 0.
  virtual void change(uint64_t time_us, double frequency_hz) = 0;
  // The process ends at `end_us`: a recording is complete. What went wrong
  // ("cannot write FILE: REASON"), or "".
  virtual std::string finish(uint64_t /*end_us*/) { return ""; }
};

// A home, as the machine is connected to it. The pointers stay valid as long
// as the machine, which keeps `owner`, the object they belong to.
struct MachineHome {
  DisplaySink* display = nullptr;
  KeySource* keys = nullptr;
  // nullptr: a paced machine asks for frames but never waits.
  WaitClock* clock = nullptr;
  // The report at the end (standard error); nullptr: only kept.
  ReportSink* report = nullptr;
  // Standard output: the console when nullptr, else its redirected bytes.
  ByteSink* redirected_output = nullptr;
  // nullptr: silence.
  SpeakerSink* speaker = nullptr;
  // Tests: standard output kept in memory, and no screen drawn again while
  // a command runs.
  bool scripted = false;
  std::shared_ptr<void> owner;
};

}  // namespace host
