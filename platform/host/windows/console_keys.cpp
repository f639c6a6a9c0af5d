#include "platform/host/windows/console_keys.h"

#include "platform/host/windows/wide_text.h"

namespace host {

namespace {

// xterm's modifier parameter: 1, plus 1 for Shift, 2 for Alt, 4 for Ctrl.
int modifier_parameter(DWORD state) {
  int m = 1;
  if (state & SHIFT_PRESSED) m += 1;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) m += 2;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) m += 4;
  return m;
}

// CSI 1 ; m letter, or with no modifier SS3 letter (F1-F4) or CSI letter.
std::string letter_key(char letter, int m, bool ss3) {
  if (m > 1) return "\x1b[1;" + std::to_string(m) + letter;
  return std::string(ss3 ? "\x1bO" : "\x1b[") + letter;
}

// CSI n ~, or CSI n ; m ~.
std::string tilde_key(int n, int m) {
  return "\x1b[" + std::to_string(n) + (m > 1 ? ";" + std::to_string(m) : "") + "~";
}

std::string key_without_character(WORD virtual_key, int m) {
  switch (virtual_key) {
    case VK_UP: return letter_key('A', m, false);
    case VK_DOWN: return letter_key('B', m, false);
    case VK_RIGHT: return letter_key('C', m, false);
    case VK_LEFT: return letter_key('D', m, false);
    case VK_HOME: return letter_key('H', m, false);
    case VK_END: return letter_key('F', m, false);
    case VK_INSERT: return tilde_key(2, m);
    case VK_DELETE: return tilde_key(3, m);
    case VK_PRIOR: return tilde_key(5, m);
    case VK_NEXT: return tilde_key(6, m);
    case VK_F1: case VK_F2: case VK_F3: case VK_F4:
      return letter_key(static_cast<char>('P' + (virtual_key - VK_F1)), m, true);
    case VK_F5: return tilde_key(15, m);
    case VK_F6: case VK_F7: case VK_F8: case VK_F9: case VK_F10:
      return tilde_key(17 + (virtual_key - VK_F6), m);
    case VK_F11: return tilde_key(23, m);
    case VK_F12: return tilde_key(24, m);
    default: return "";
  }
}

}  // namespace

std::string terminal_bytes(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return "";
  const DWORD state = key.dwControlKeyState;
  const wchar_t character = key.uChar.UnicodeChar;
  std::string bytes;
  switch (key.wVirtualKeyCode) {
    // Keys whose character a console may leave out.
    case VK_ESCAPE: bytes = "\x1b"; break;
    case VK_RETURN: bytes = "\r"; break;
    case VK_BACK: bytes = "\x08"; break;
    case VK_TAB: bytes = (state & SHIFT_PRESSED) ? "\x1b[Z" : "\t"; break;
    default:
      bytes = key_without_character(key.wVirtualKeyCode, modifier_parameter(state));
      if (bytes.empty() && character != 0 && !(character >= 0xD800 && character <= 0xDFFF))
        bytes = utf8_text(std::wstring_view(&character, 1));
      else if (bytes.empty() && key.wVirtualKeyCode == 'C' && (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)))
        bytes = "\x03";  // Ctrl-C, where the console gives no character
  }
  std::string repeated;
  for (WORD i = 0; i < (key.wRepeatCount == 0 ? 1 : key.wRepeatCount); ++i) repeated += bytes;
  return repeated;
}

}  // namespace host
