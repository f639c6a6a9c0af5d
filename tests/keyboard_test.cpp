// Keys as the program reads them from the hosted PC.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "support/test_machine.h"

namespace {

using test::TestMachine;

// An extended key takes two calls, first 0 and then its scan code, so eight keys give ten values.
// The literal is split before "B" because \x1bB would be read as one hex escape.
TEST(Keyboard, DecodesKeysAsDos) {
  TestMachine pc({}, "a\r\x7f\t\x1b" "B\x1bOP\x1b[1;5C");
  const int16_t expected[] = {'a', 13, 8, 9, 27, 'B', 0, 0x3B, 0, 0x74};
  for (int16_t key : expected) EXPECT_EQ(read_key(), key);
}

TEST(Keyboard, BreakKeyEndsTheProcessAtOnce) {
  TestMachine pc({}, "x\x03y");
  EXPECT_EQ(pc.run([] { read_key(); read_key(); }), host::exit_break);
}

TEST(Keyboard, EndOfInputEndsTheProcess) {
  TestMachine pc({}, "x");
  int reads = 0;
  EXPECT_EQ(pc.run([&] {
              for (;;) {
                read_key_echo();
                ++reads;
              }
            }),
            host::exit_keys_ended);
  // The second read_key_echo finds no input and does not return, so the count stops at 1.
  EXPECT_EQ(reads, 1);
}

TEST(Keyboard, CtrlF4ChangesTheDisketteAndNeverReachesTheProgram) {
  TestMachine pc({"--floppy", "A=,"}, "\x1b[1;5Sz");
  host::FloppyDrive* drive = pc.machine().dos().drive(1)->floppy();
  const uint64_t before = drive->generation();
  EXPECT_EQ(read_key(), 'z');
  EXPECT_EQ(drive->generation(), before + 1);
}

}  // namespace
