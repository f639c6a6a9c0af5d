// Terminal bytes as DOS reads them: decoded into PC keys here, which the
// machine's keyboard BIOS makes into characters, or 0 and a scan code.
#include "platform/host/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/keyboard/bios_keys.h"

namespace {

using host::KeyDecoder;
using host::KeyEvent;

// One read of DOS, or one of the machine's own keys.
struct Read {
  // For a `key` event, `code` is one byte as DOS reads it, so a key without a character takes two
  // of these in a row. For the other kinds it is the character that came with the event.
  KeyEvent::Kind kind;
  uint8_t code;
  bool operator==(const Read&) const = default;
};
using Events = std::vector<Read>;

// Found by GoogleTest when a comparison fails; the casts make it print numbers, since a `uint8_t`
// would go out as a raw character.
void PrintTo(const Read& read, std::ostream* out) {
  *out << static_cast<int>(read.kind) << ":" << int{read.code};
}

// The cast keeps code page 437 values such as 0x82 positive where `char` is signed. A literal
// passed here ends at its first NUL, so the 0 of an extended key has to come from scan().
Events keys(std::string_view codes) {
  Events events;
  for (char c : codes) events.push_back({KeyEvent::Kind::key, static_cast<uint8_t>(c)});
  return events;
}
Events scan(uint8_t scan_code) {
  return {{KeyEvent::Kind::key, 0}, {KeyEvent::Kind::key, scan_code}};
}
// Each of these is one event of its own kind, not bytes DOS reads: Ctrl-C must arrive as
// `break_key` carrying 3, and does not compare equal to keys("\x03").
const Events next_medium = {{KeyEvent::Kind::next_medium, 0}};
const Events break_key = {{KeyEvent::Kind::break_key, 3}};
Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Takes the keys that are complete so far and leaves an unfinished sequence inside the decoder, so
// it can be called between bytes. Each key goes through bios_key(), and one for which that gives
// nothing adds no event. Character 0 is what marks a key to be written as 0 and its scan code.
Events pop_all(KeyDecoder& decoder) {
  Events events;
  while (decoder.has_key()) {
    const std::optional<KeyEvent> key = host::bios_key(decoder.pop());
    if (!key) continue;
    if (key->kind != KeyEvent::Kind::key)
      events.push_back({key->kind, key->character});
    else if (key->character != 0)
      events = events + keys(std::string(1, static_cast<char>(key->character)));
    else
      events = events + scan(key->scan_code);
  }
  return events;
}

// The whole input, then the end of input.
Events decode(std::string_view bytes) {
  KeyDecoder decoder;
  for (char byte : bytes) decoder.feed(static_cast<uint8_t>(byte));
  // Without this a final ESC would stay in the decoder, which can't tell it from the start of a
  // sequence until more bytes or a pause come.
  decoder.flush();
  return pop_all(decoder);
}

std::string printable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == 0x1B) {
      text += "ESC ";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      text += "\\x" + std::to_string(static_cast<unsigned char>(c)) + " ";
    } else {
      text += c;
    }
  }
  return text;
}

// `bytes` is a std::string so that a case can hold a NUL, built with a count as in std::string(1,
// '\0').
struct Case {
  std::string bytes;
  Events events;
};

// Each case gets a new decoder through decode(), so nothing unfinished carries over into the next.
void expect_decodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Events events = decode(c.bytes);
    EXPECT_EQ(events, c.events) << printable(c.bytes);
  }
}

// CR, LF and CR LF each give one Enter. In `\r\r\n\n` the first CR is one, the second CR with the
// LF after it is another, and the last LF is the third.
TEST(KeyDecoder, GivesCharactersAsDosReadsThem) {
  expect_decodes({
      {"az AZ09~!", keys("az AZ09~!")},
      {"\r", keys("\r")},
      {"\n", keys("\r")},
      {"\r\n", keys("\r")},
      {"\r\r\n\n", keys("\r\r\r")},
      {"a\r\nb", keys("a\rb")},
      {"\x7f", keys("\b")},
      {"\b", keys("\b")},
      {"\t", keys("\t")},
      {"\x01\x1a\x1c", keys("\x01\x1a\x1c")},
      {"\x03", break_key},
      {"a\x03z", keys("a") + break_key + keys("z")},
      {std::string(1, '\0'), scan(0x03)},
  });
}

// A broken character gives nothing, but the byte that breaks it is still decoded afresh: `\xC3x`
// loses only the C3. The literal with the stray bytes is split before its `a` because `a` is a hex
// digit and would otherwise become part of the `\xFF` escape.
TEST(KeyDecoder, MapsUtf8ToCodePage437) {
  expect_decodes({
      {"\xC3\xA9", keys("\x82")},              // é
      {"\xC3\x87\xC3\xBC", keys("\x80\x81")},  // Ç ü
      {"\xE2\x95\x94", keys("\xC9")},          // ╔
      {"\xC2\xA0", keys("\xFF")},              // no-break space
      {"\xE2\x82\xAC", {}},                    // € has no code
      {"\xF0\x9F\x98\x80x", keys("x")},        // nor an emoji
      {"\xC3", {}},                            // cut short by the end
      {"\xC3x", keys("x")},                    // cut short by a character
      {"\xC3\x1b[A", scan(0x48)},              // ... or by a sequence
      {"\xC0\x80\xE0\x80\xAF", {}},            // overlong encodings
      {"\xED\xA0\x80", {}},                    // a surrogate
      {"\x80\xBF\xFE\xFF"
       "a",
       keys("a")},  // bytes that start nothing
  });
}

// An ESC followed by a byte that can't continue a sequence is a key itself, and that byte is then
// decoded as usual. In `\x1b\x1b[A` the first ESC is therefore a key and the second begins the
// arrow.
TEST(KeyDecoder, GivesEscAloneOrBeforeAnotherKey) {
  expect_decodes({
      {"\x1b", keys("\x1b")},
      {"\x1bx", keys("\x1bx")},
      {"\x1b\x1b", keys("\x1b\x1b")},
      {"\x1b\r", keys("\x1b\r")},
      {"\x1b\x03", keys("\x1b") + break_key},
      {"\x1b\x1b[A", keys("\x1b") + scan(0x48)},
  });
}

// Terminals disagree on how to send a key, so several spellings share a code: `[H`, `OH`, `[1~`
// and `[7~` are all Home, 0x47. The numbers before `~` have gaps, with 16 and 22 unused between
// the function keys, so scan codes can't be had by adding one offset.
TEST(KeyDecoder, GivesKeysWithoutACharacterAsZeroAndScanCode) {
  expect_decodes({
      {"\x1b[A", scan(0x48)},   {"\x1b[B", scan(0x50)},
      {"\x1b[C", scan(0x4D)},   {"\x1b[D", scan(0x4B)},
      {"\x1bOA", scan(0x48)},   {"\x1bOD", scan(0x4B)},
      {"\x1b[H", scan(0x47)},   {"\x1b[F", scan(0x4F)},
      {"\x1bOH", scan(0x47)},   {"\x1bOF", scan(0x4F)},
      {"\x1b[1~", scan(0x47)},  {"\x1b[7~", scan(0x47)},
      {"\x1b[4~", scan(0x4F)},  {"\x1b[8~", scan(0x4F)},
      {"\x1b[2~", scan(0x52)},  {"\x1b[3~", scan(0x53)},
      {"\x1b[5~", scan(0x49)},  {"\x1b[6~", scan(0x51)},
      {"\x1bOP", scan(0x3B)},   {"\x1bOQ", scan(0x3C)},
      {"\x1bOR", scan(0x3D)},   {"\x1bOS", scan(0x3E)},
      {"\x1b[11~", scan(0x3B)}, {"\x1b[14~", scan(0x3E)},
      {"\x1b[15~", scan(0x3F)}, {"\x1b[17~", scan(0x40)},
      {"\x1b[18~", scan(0x41)}, {"\x1b[19~", scan(0x42)},
      {"\x1b[20~", scan(0x43)}, {"\x1b[21~", scan(0x44)},
      {"\x1b[23~", scan(0x85)}, {"\x1b[24~", scan(0x86)},
      {"\x1b[Z", scan(0x0F)},   {"\x1b[[A", scan(0x3B)},
      {"\x1b[[E", scan(0x3F)},  {"a\x1b[Ab", keys("a") + scan(0x48) + keys("b")},
  });
}

// The second parameter is 1 plus Shift 1, Alt 2 and Ctrl 4. So 5 is Ctrl alone, while 7 is 1 + 2 +
// 4, Alt with Ctrl, and F1 then gives the Alt code 0x68. The 9 stands for a modifier beyond these
// three, which leaves the plain key.
TEST(KeyDecoder, GivesThePcCodesOfModifiedKeys) {
  expect_decodes({
      {"\x1b[1;2P", scan(0x54)},
      {"\x1b[1;5P", scan(0x5E)},
      {"\x1b[1;3P", scan(0x68)},
      {"\x1b[1;2S", scan(0x57)},
      {"\x1b[1;3S", scan(0x6B)},
      {"\x1b[15;2~", scan(0x58)},
      {"\x1b[21;2~", scan(0x5D)},
      {"\x1b[15;5~", scan(0x62)},
      {"\x1b[21;5~", scan(0x67)},
      {"\x1b[15;3~", scan(0x6C)},
      {"\x1b[21;3~", scan(0x71)},
      {"\x1b[11;5~", scan(0x5E)},
      {"\x1b[1;5D", scan(0x73)},
      {"\x1b[1;5C", scan(0x74)},
      {"\x1b[1;5F", scan(0x75)},
      {"\x1b[4;5~", scan(0x75)},
      {"\x1b[6;5~", scan(0x76)},
      {"\x1b[1;5H", scan(0x77)},
      {"\x1b[5;5~", scan(0x84)},
      {"\x1bO1;5H", scan(0x77)},
      // Alt over Ctrl over Shift, as the PC gives them.
      {"\x1b[1;7P", scan(0x68)},
      {"\x1b[1;6P", scan(0x5E)},
      {"\x1b[1;4P", scan(0x68)},
      // No code of their own: the plain key.
      {"\x1b[1;5A", scan(0x48)},
      {"\x1b[1;3D", scan(0x4B)},
      {"\x1b[1;2D", scan(0x4B)},
      {"\x1b[3;5~", scan(0x53)},
      {"\x1b[24;5~", scan(0x86)},
      {"\x1b[1;9A", scan(0x48)},
  });
}

// Ctrl-F4 changes the diskette and so must not reach the program as a scan code. Shift held with
// it (6) makes no difference, but Alt-F4 remains an ordinary key, 0x6B in the test above.
TEST(KeyDecoder, KeepsCtrlF4ForTheMachine) {
  expect_decodes({
      {"\x1b[1;5S", next_medium},
      {"\x1b[14;5~", next_medium},
      {"\x1b[1;6S", next_medium},
      {"a\x1b[1;5Sb", keys("a") + next_medium + keys("b")},
  });
}

// The decoder has to swallow such a sequence up to its final byte, or the rest would show up as
// typed text. The `x` after most of them proves that it stops there and not later. After SS3 the 5
// counts as a parameter, so there the `x` is itself the final byte and nothing is left.
TEST(KeyDecoder, DropsSequencesThatNameNoKeyWhole) {
  expect_decodes({
      {"\x1b[12;40Rx", keys("x")},    // cursor position report
      {"\x1b[?1;2cx", keys("x")},     // device attributes
      {"\x1b[200~x", keys("x")},      // bracketed paste mark
      {"\x1b[<0;10;5Mx", keys("x")},  // mouse report
      {"\x1b[Ix", keys("x")},         // focus
      {"\x1b[1;2;3Ax", keys("x")},    // too many parameters
      {"\x1b[2Ax", keys("x")},
      {"\x1b[1;0Ax", keys("x")},  // no such modifier
      {"\x1b[1;17Ax", keys("x")},
      {"\x1b[1111~x", keys("x")},                             // a number too long
      {"\x1b[" + std::string(200, '1') + ";5Sx", keys("x")},  // overlong parameters
      {"\x1b[1 qx", keys("x")},                               // an intermediate byte
      {"\x1bO5x", {}},                                        // SS3 5 x: one sequence
      {"\x1b[99~x", keys("x")},
      {"\x1b[[Zx", keys("x")},
      {"\x1b[1\r", keys("\r")},      // broken off by a control byte
      {"\x1b[1\x1b[B", scan(0x50)},  // ... or a new sequence
      {"\x1b[1;5", {}},              // unfinished at the end
      {"\x1bO", {}},
  });
}

TEST(KeyDecoder, DecodesASequenceSplitAcrossReads) {
  // Ctrl-Left, F1, Alt-F10, Ctrl-F4, a three-byte character, CR LF and a lone ESC: every kind of
  // input that spans bytes, each followed directly by the next.
  const std::string sequences = "\x1b[1;5D\x1bOP\x1b[21;3~\x1b[1;5S\xE2\x95\x94\r\n\x1b";
  const Events whole = decode(sequences);
  ASSERT_EQ(whole, scan(0x73) + scan(0x3B) + scan(0x71) + next_medium + keys("\xC9\r\x1b"));
  KeyDecoder decoder;
  Events piecewise;
  for (char byte : sequences) {
    decoder.feed(static_cast<uint8_t>(byte));
    piecewise = piecewise + pop_all(decoder);
  }
  // Dropping one event removes exactly the final ESC. This works only because the input ends in a
  // key of one event; a key given as 0 and a scan code would be cut in half.
  EXPECT_EQ(piecewise, Events(whole.begin(), whole.end() - 1))
      << "a lone ESC waits for the pause after it";
  decoder.flush();
  EXPECT_EQ(piecewise + pop_all(decoder), whole);
}

// Without the flush the bytes would join up as `\x1b[15~`, which is F5. With it the unfinished
// `\x1b[1` is dropped and what follows is plain text.
TEST(KeyDecoder, TakesAPauseAsTheEndOfAnUnfinishedSequence) {
  KeyDecoder decoder;
  for (char byte : std::string_view("\x1b[1")) decoder.feed(static_cast<uint8_t>(byte));
  decoder.flush();
  for (char byte : std::string_view("5~")) decoder.feed(static_cast<uint8_t>(byte));
  EXPECT_EQ(pop_all(decoder), keys("5~"));

  // The decoder is reused, emptied by pop_all(). Without a pause CR LF is one Enter; the flush
  // makes the decoder forget the CR, so the LF counts as a second.
  decoder.feed('\r');
  decoder.flush();
  decoder.feed('\n');
  EXPECT_EQ(pop_all(decoder), keys("\r\r")) << "a pause ends CR LF too";
}

}  // namespace
