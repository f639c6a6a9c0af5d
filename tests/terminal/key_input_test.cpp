// Keys read from a terminal: a pseudo-terminal in raw mode, typed into from
// the test.
#include "platform/host/keyboard/key_input.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal/fd_key_source.h"

namespace {

using host::KeyEvent;
using host::KeyInput;

class KeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode passes each byte on without waiting for a line, and Ctrl-C arrives as byte 03h
    // instead of raising a signal.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  // What is written to the master side can be read from the slave as typed input.
  void type(std::string_view keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  int master = -1, slave = -1;
};

TEST_F(KeyInputTest, HeldKeysWaitInOrderButTheBreakKeyDoesNot) {
  host::FdKeySource source(slave, true);
  KeyInput keys(source);
  keys.hold(true);
  type("ab");
  int quiet_spells = 0;
  // Held, the keys typed before Ctrl-C stay behind it.
  const std::optional<KeyEvent> first = keys.next([&] {
    // Ctrl-C is typed only at the second quiet spell. By then next() has already gone through one
    // spell without handing out the a that was waiting.
    if (++quiet_spells == 2) type("\x03");
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, KeyEvent::Kind::break_key);
  EXPECT_GE(quiet_spells, 2);

  bool released = false;
  // The hold ends only from inside the wait, so a key returned with released still false would
  // have slipped through it.
  const auto release_when_quiet = [&] {
    keys.hold(false);
    released = true;
  };
  for (char expected : {'a', 'b'}) {
    const std::optional<KeyEvent> event = keys.next(release_when_quiet);
    ASSERT_TRUE(event);
    EXPECT_TRUE(released);
    EXPECT_EQ(event->kind, KeyEvent::Kind::key);
    EXPECT_EQ(event->character, expected);
  }
}

TEST_F(KeyInputTest, KeysFromAFileNeverWait) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "a", 1), 1);
  // With the write end closed, the reader finds the end of input right after the a.
  close(pipe_ends[1]);
  host::FdKeySource source(pipe_ends[0], false);
  KeyInput keys(source);
  // The hold is on, yet the key must come at once: the callback below fails the test if next()
  // ever waits.
  keys.hold(true);
  const std::optional<KeyEvent> event = keys.next([] { ADD_FAILURE() << "waited"; });
  ASSERT_TRUE(event);
  EXPECT_EQ(event->character, 'a');
  // Once input has ended, next() returns no event instead of blocking.
  EXPECT_FALSE(keys.next(nullptr));
  close(pipe_ends[0]);
}

// A terminal's or a file's bytes as listed, read by read: bytes, or nothing
// in time (nullopt); then the end of input.
class ListedReads : public host::VtKeySource {
 public:
  ListedReads(std::vector<std::optional<std::string>> reads, bool terminal)
      : VtKeySource(terminal), reads_(reads.begin(), reads.end()) {}

 protected:
  // Each call uses up one listed entry. 0 stands for a pause and bytes_ended for the end of input,
  // so the two must not be mixed up. An entry is copied whole and has to fit the caller's buffer.
  int read_bytes(int, uint8_t* bytes, int size) override {
    if (reads_.empty()) return bytes_ended;
    const std::optional<std::string> next = reads_.front();
    reads_.pop_front();
    if (!next) return 0;
    EXPECT_LE(next->size(), static_cast<size_t>(size));
    std::copy(next->begin(), next->end(), bytes);
    return static_cast<int>(next->size());
  }

 private:
  std::deque<std::optional<std::string>> reads_;
};

TEST(KeyInputOverASource, BytesAreDecodedAcrossReadsUntilInputEnds) {
  // The first two cases both begin with a lone Esc byte. Followed by "[A" it becomes one key with
  // character 0 and scan code 48h; followed by a pause it is the Esc key itself, and x comes after
  // it.
  struct Case {
    const char* name;
    bool terminal;
    std::vector<std::optional<std::string>> reads;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"a sequence split across reads", true, {"\x1b", "[A"}, {0, 0x48}},
      {"a lone Esc after a pause", true, {"\x1b", std::nullopt, "x"}, {0x1b, 'x'}},
      {"keys from a file", false, {"ab", "c"}, {'a', 'b', 'c'}},
      {"nothing at all", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedReads source(c.reads, c.terminal);
    KeyInput keys(source);
    std::vector<uint8_t> codes;
    while (const std::optional<KeyEvent> event = keys.next(nullptr)) {
      codes.push_back(event->character);
      // A key without a character is told apart by its scan code, so both values are recorded, as
      // in {0, 0x48}.
      if (event->character == 0) codes.push_back(event->scan_code);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

}  // namespace
