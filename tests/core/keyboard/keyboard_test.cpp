// Keys as the program reads them from the hosted PC: the PC keys a home
// gives, through DOS's console input.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/keyboard.h"
#include "support/test_machine.h"

namespace {

using host::PcKey;
using test::TestMachine;
namespace shift = host::PcShift;

// A home's keys as listed, then the end of input.
class ListedKeys : public host::KeySource {
 public:
  // The keys are copied into a queue, so one list serves one machine and is used up by reading.
  explicit ListedKeys(std::vector<PcKey> keys) : keys_(keys.begin(), keys.end()) {}
  // A listed key is handed over at once, whatever the first argument says, and `key` is left
  // untouched once the list is empty.
  Read read(int, PcKey* key) override {
    if (keys_.empty()) return Read::ended;
    *key = keys_.front();
    keys_.pop_front();
    return Read::key;
  }
  bool typed() const override { return false; }

 private:
  std::deque<PcKey> keys_;
};

// Each key is given as scan code, character and shift state. A key with a character code of its
// own reads as one value; the others read as 0 followed by a second code, so F1 gives 0 and then
// 3Bh. Every case runs on a fresh machine, so no shift state or half-read key carries over to the
// next.
TEST(Keyboard, PcKeysReachTheProgramAsTheBiosGivesThem) {
  constexpr uint8_t left_shift = shift::left_shift, ctrl = shift::ctrl, alt = shift::alt;
  struct Case {
    const char* name;
    PcKey key;
    std::vector<int16_t> reads;  // none: the PC gives nothing for the key
  } cases[] = {
      {"a letter", {0x1E, U'a', 0}, {'a'}},
      {"a capital", {0x1E, U'A', left_shift}, {'A'}},
      {"a shifted sign", {0x03, U'@', left_shift}, {'@'}},
      {"a letter of another layout", {0x1A, U'\u00E9', 0}, {0x82}},
      {"a character typed by other means", {0, U'\u00FC', 0}, {0x81}},
      {"a character code page 437 lacks", {0x12, U'\u20AC', 0}, {}},
      {"Enter", {0x1C, U'\r', 0}, {13}},
      {"Ctrl-Enter", {0x1C, U'\r', ctrl}, {10}},
      {"Backspace", {0x0E, 8, 0}, {8}},
      {"Ctrl-Backspace", {0x0E, 8, ctrl}, {0x7F}},
      {"Esc", {0x01, 0x1B, 0}, {27}},
      {"Tab", {0x0F, U'\t', 0}, {9}},
      {"Shift-Tab", {0x0F, U'\t', left_shift}, {0, 0x0F}},
      {"F1", {0x3B, 0, 0}, {0, 0x3B}},
      {"Shift-F1", {0x3B, 0, shift::right_shift}, {0, 0x54}},
      {"Ctrl-F10", {0x44, 0, ctrl}, {0, 0x67}},
      {"Alt-F2", {0x3C, 0, alt}, {0, 0x69}},
      {"Ctrl-Alt-F2: Alt wins", {0x3C, 0, ctrl | alt}, {0, 0x69}},
      {"F11", {0x57, 0, 0}, {0, 0x85}},
      {"Shift-F12: no code of its own", {0x58, 0, left_shift}, {0, 0x86}},
      {"Up", {0x48, 0, 0}, {0, 0x48}},
      {"Ctrl-Left", {0x4B, 0, ctrl}, {0, 0x73}},
      {"Ctrl-Page Up", {0x49, 0, ctrl}, {0, 0x84}},
      {"Ctrl-Up: no code of its own", {0x48, 0, ctrl}, {0, 0x48}},
      {"Ctrl-A", {0x1E, U'a', ctrl}, {1}},
      {"Ctrl-Shift-Z", {0x2C, U'Z', ctrl | left_shift}, {0x1A}},
      {"Ctrl-A as a console's control character", {0x1E, 1, ctrl}, {1}},
      {"Ctrl-[", {0x1A, U'[', ctrl}, {0x1B}},
      {"Ctrl-2", {0x03, U'2', ctrl}, {0, 0x03}},
      {"Ctrl-6", {0x07, U'6', ctrl}, {0x1E}},
      {"Ctrl--", {0x0C, U'-', ctrl}, {0x1F}},
      {"Ctrl-Space", {0x39, U' ', ctrl}, {' '}},
      {"Ctrl-1: nothing", {0x02, U'1', ctrl}, {}},
      {"Alt-A", {0x1E, U'a', alt}, {0, 0x1E}},
      {"Alt-Shift-M", {0x32, U'M', alt | left_shift}, {0, 0x32}},
      {"Alt and the A key of an AZERTY layout", {0x10, U'a', alt}, {0, 0x10}},
      {"Alt-1", {0x02, U'1', alt}, {0, 0x78}},
      {"Alt-=", {0x0D, U'=', alt}, {0, 0x83}},
      {"Alt-,: nothing", {0x33, U',', alt}, {}},
      {"AltGr typing @ (Ctrl and Alt)", {0x10, U'@', ctrl | alt}, {'@'}},
      {"keypad 7 under Num Lock", {0x47, U'7', 0}, {'7'}},
      {"keypad 7 without Num Lock", {0x47, 0, 0}, {0, 0x47}},
      {"Ctrl and keypad 7", {0x47, 0, ctrl}, {0, 0x77}},
      {"keypad . under Num Lock", {0x53, U'.', 0}, {'.'}},
      {"keypad Delete", {0x53, 0, 0}, {0, 0x53}},
      {"keypad Enter", {0x1C, U'\r', 0}, {13}},
      {"keypad *", {0x37, U'*', 0}, {'*'}},
      {"keypad -", {0x4A, U'-', 0}, {'-'}},
      {"keypad 5 without Num Lock", {0x4C, 0, 0}, {}},
      {"Shift alone", {0x2A, 0, left_shift}, {}},
      {"Ctrl alone", {0x1D, 0, ctrl}, {}},
      {"Alt alone", {0x38, 0, alt}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker after the key shows where its reads end.
    ListedKeys keys({c.key, {0x2C, U'z', 0}});
    TestMachine pc({}, keys);
    std::vector<int16_t> reads;
    // The lambda returns normally once it meets the marker, and run reports that as -1. Another
    // value would mean that the key had ended the process.
    EXPECT_EQ(pc.run([&] {
      // For a key that gives nothing, the marker is the very first read and `reads` stays empty.
      for (int16_t code = read_key(); code != 'z'; code = read_key()) {
        reads.push_back(code);
        // The second code is fetched here and not by the loop header, so a second code of 7Ah,
        // which equals 'z', would not be taken for the marker.
        if (code == 0) reads.push_back(read_key());
      }
    }),
              -1);
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(Keyboard, TheMachinesOwnKeysNeverReachTheProgram) {
  constexpr uint8_t ctrl = shift::ctrl;
  struct Case {
    const char* name;
    PcKey key;
    int status;  // -1: the program read on
    bool changes_diskette;
  } cases[] = {
      {"Ctrl-F4", {0x3E, 0, ctrl}, -1, true},
      {"Ctrl-Shift-F4", {0x3E, 0, ctrl | shift::left_shift}, -1, true},
      {"F4", {0x3E, 0, 0}, -1, false},
      {"Alt-F4", {0x3E, 0, shift::alt}, -1, false},
      {"Ctrl-C", {0x2E, U'c', ctrl}, host::exit_break, false},
      {"Ctrl-C as a console's control character", {0x2E, 3, ctrl}, host::exit_break, false},
      {"Ctrl-Break", {0x46, 0, ctrl}, host::exit_break, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedKeys keys({c.key, {0x2C, U'z', 0}});
    // The lone comma lists two entries for A:, both without a diskette, so Ctrl-F4 has a next one
    // to change to.
    TestMachine pc({"--floppy", "A=,"}, keys);
    host::FloppyDrive* drive = pc.machine().dos().drive(1)->floppy();
    // The generation is compared before and after the run, which reveals a change even though both
    // entries are empty.
    const uint64_t before = drive->generation();
    // When the key ends the process, read_key does not return and nothing is assigned, so `last`
    // still holds this 0 afterwards.
    int16_t last = 0;
    EXPECT_EQ(pc.run([&] {
      while ((last = read_key()) != 'z') {
      }
    }),
              c.status);
    EXPECT_EQ(last, c.status == -1 ? 'z' : 0) << "the program reads the key after it";
    EXPECT_EQ(drive->generation() != before, c.changes_diskette);
  }
}

// Two keys take three reads: 'b', then 0 and 41h for F7. Echoing that last code as a character
// would put an A on the screen, so the screen must show the b alone.
TEST(Keyboard, EchoShowsCharactersNotTheCodesOfKeysWithoutOne) {
  // F7's scan code is 41h, an A.
  ListedKeys keys({{0x30, U'b', 0}, {0x41, 0, 0}});
  TestMachine pc({}, keys);
  EXPECT_EQ(read_key_echo(), 'b');
  EXPECT_EQ(read_key_echo(), 0);
  EXPECT_EQ(read_key_echo(), 0x41);
  EXPECT_EQ(pc.trimmed(1), "b");
}

// Here the keys come as a terminal's bytes. 7Fh is Backspace and reads as 8, ESC O P is F1, and
// ESC [1;5C is Ctrl-Right, read as 0 and 74h. An ESC before a plain B stays two keys, Esc and B.
// The literal is split there because "\x1bB" would be taken as one longer hex escape.
TEST(Keyboard, DecodesKeysAsDos) {
  TestMachine pc({},
                 "a\r\x7f\t\x1b"
                 "B\x1bOP\x1b[1;5C");
  const int16_t expected[] = {'a', 13, 8, 9, 27, 'B', 0, 0x3B, 0, 0x74};
  for (int16_t key : expected) EXPECT_EQ(read_key(), key);
}

// The first read takes the x and the second meets the Ctrl-C, so the y is left unread.
TEST(Keyboard, BreakKeyEndsTheProcessAtOnce) {
  TestMachine pc({}, "x\x03y");
  EXPECT_EQ(pc.run([] {
    read_key();
    read_key();
  }),
            host::exit_break);
}

TEST(Keyboard, EndOfInputEndsTheProcess) {
  TestMachine pc({}, "x");
  int reads = 0;
  EXPECT_EQ(pc.run([&] {
    // The loop has no exit of its own: the second read ends the process from inside read_key_echo,
    // before the counter is raised again, which leaves `reads` at 1.
    for (;;) {
      read_key_echo();
      ++reads;
    }
  }),
            host::exit_keys_ended);
  EXPECT_EQ(reads, 1);
}

// The key arrives as the terminal sequence for Ctrl-F4, so this also covers the decoding in front
// of the diskette change. The generation must rise by exactly one, not merely differ.
TEST(Keyboard, CtrlF4ChangesTheDisketteAndNeverReachesTheProgram) {
  TestMachine pc({"--floppy", "A=,"}, "\x1b[1;5Sz");
  host::FloppyDrive* drive = pc.machine().dos().drive(1)->floppy();
  const uint64_t before = drive->generation();
  EXPECT_EQ(read_key(), 'z');
  EXPECT_EQ(drive->generation(), before + 1);
}

}  // namespace
