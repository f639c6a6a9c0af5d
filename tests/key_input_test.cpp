// Keys read from a terminal: a pseudo-terminal in raw mode, typed into from
// the test.
#include "platform/host/keyboard/key_input.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using host::KeyEvent;
using host::KeyInput;

class KeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown runs even if this assertion fails; the descriptors are then still -1, and close()
    // merely returns an error.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode delivers bytes without waiting for a newline, and passes Ctrl-C through as byte 3
    // instead of turning it into a signal.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  void type(std::string_view keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

  int master = -1, slave = -1;
};

TEST_F(KeyInputTest, HeldKeysWaitInOrderButTheBreakKeyDoesNot) {
  KeyInput keys(slave, true);
  keys.hold(true);
  type("ab");
  int quiet_spells = 0;
  // Held, the keys typed before Ctrl-C stay behind it.
  const std::optional<KeyEvent> first = keys.next([&] {
    // Ctrl-C comes only in the second quiet spell, so next() has already waited once with a and b
    // held back.
    if (++quiet_spells == 2) type("\x03");
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, KeyEvent::Kind::break_key);
  EXPECT_GE(quiet_spells, 2);

  bool released = false;
  const auto release_when_quiet = [&] {
    // Lifting the hold from inside the callback must let the waiting next() return a; b then
    // follows without needing another quiet spell.
    keys.hold(false);
    released = true;
  };
  for (char expected : {'a', 'b'}) {
    const std::optional<KeyEvent> event = keys.next(release_when_quiet);
    ASSERT_TRUE(event);
    EXPECT_TRUE(released);
    EXPECT_EQ(event->kind, KeyEvent::Kind::key);
    EXPECT_EQ(event->code, expected);
  }
}

TEST_F(KeyInputTest, KeysFromAFileNeverWait) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "a", 1), 1);
  // With the write end closed, reading past the a gives end of file instead of blocking.
  close(pipe_ends[1]);
  KeyInput keys(pipe_ends[0], false);
  keys.hold(true);
  const std::optional<KeyEvent> event = keys.next([] { ADD_FAILURE() << "waited"; });
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, 'a');
  // At end of input the result is empty, even though the hold is still on.
  EXPECT_FALSE(keys.next(nullptr));
  close(pipe_ends[0]);
}

}  // namespace
