// Console key events as the PC keys the machine reads, and what its keyboard
// BIOS makes of them.
#include "platform/host/windows/console_keys.h"

#include <gtest/gtest.h>

#include "platform/host/keyboard/bios_keys.h"

namespace host {
namespace {

KEY_EVENT_RECORD key_event(bool down, WORD virtual_key, WORD scan_code, wchar_t character,
                           DWORD state = 0) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = down;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = virtual_key;
  event.wVirtualScanCode = scan_code;
  event.uChar.UnicodeChar = character;
  event.dwControlKeyState = state;
  return event;
}

TEST(ConsoleKeysTest, KeysAreWhatTheBiosMakesOfThem) {
  struct Case {
    const char* name;
    KEY_EVENT_RECORD event;
    KeyEvent::Kind kind;
    uint8_t character, scan_code;
  };
  const Case cases[] = {
      {"x", key_event(true, 'X', 0x2D, L'x'), KeyEvent::Kind::key, 'x', 0x2D},
      {"D with Shift", key_event(true, 'D', 0x20, L'D', SHIFT_PRESSED), KeyEvent::Kind::key, 'D',
       0x20},
      {"Enter", key_event(true, VK_RETURN, 0x1C, L'\r'), KeyEvent::Kind::key, 0x0D, 0x1C},
      // Wine's console leaves out Esc's character.
      {"Esc", key_event(true, VK_ESCAPE, 0x01, 0), KeyEvent::Kind::key, 0x1B, 0x01},
      {"F4", key_event(true, VK_F4, 0x3E, 0), KeyEvent::Kind::key, 0, 0x3E},
      {"Ctrl-F4", key_event(true, VK_F4, 0x3E, 0, LEFT_CTRL_PRESSED), KeyEvent::Kind::next_medium,
       0, 0x61},
      {"grey Up", key_event(true, VK_UP, 0x48, 0, ENHANCED_KEY), KeyEvent::Kind::key, 0, 0x48},
      {"Ctrl-C", key_event(true, 'C', 0x2E, 0x03, RIGHT_CTRL_PRESSED), KeyEvent::Kind::break_key,
       0x03, 0x2E},
      {"Ctrl-Break", key_event(true, VK_CANCEL, 0x46, 0, LEFT_CTRL_PRESSED),
       KeyEvent::Kind::break_key, 0, 0},
      {"é", key_event(true, 0xDE, 0x28, 0x00E9), KeyEvent::Kind::key, 0x82, 0x28},
      // AltGr is Ctrl with the right Alt: the character it types.
      {"AltGr-Q", key_event(true, 'Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
       KeyEvent::Kind::key, '@', 0x10},
      // A character typed by its code on the keypad comes with Alt's release.
      {"Alt 130", key_event(false, VK_MENU, 0x38, 0x00E9), KeyEvent::Kind::key, 0x82, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PcKey> key = pc_key(c.event);
    ASSERT_TRUE(key);
    const std::optional<KeyEvent> event = bios_key(*key);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, c.kind);
    EXPECT_EQ(event->character, c.character);
    if (c.kind != KeyEvent::Kind::break_key || c.character != 0) {
      EXPECT_EQ(event->scan_code, c.scan_code);
    }
  }
  const std::optional<KeyEvent> console_break = bios_key(break_key);
  ASSERT_TRUE(console_break);
  EXPECT_EQ(console_break->kind, KeyEvent::Kind::break_key);
}

TEST(ConsoleKeysTest, ReleasesAndCharactersThePcCannotHaveAreNoKeys) {
  EXPECT_FALSE(pc_key(key_event(false, 'X', 0x2D, L'x')));
  EXPECT_FALSE(pc_key(key_event(false, VK_MENU, 0x38, 0)));
  EXPECT_FALSE(pc_key(key_event(true, 0, 0, 0xD83D)));  // half of an emoji
  // A shift key alone reaches the machine, which drops it.
  const std::optional<PcKey> shift = pc_key(key_event(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED));
  ASSERT_TRUE(shift);
  EXPECT_FALSE(bios_key(*shift));
}

}  // namespace
}  // namespace host
