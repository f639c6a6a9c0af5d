#include "platform/host/vt/key_decoder.h"

#include <cassert>
#include <optional>
#include <string_view>

namespace host {

namespace {

using namespace std::string_view_literals;

constexpr uint8_t escape = 0x1B;

// Make codes of the keys the sequences name.
constexpr uint8_t esc_key = 0x01, backspace_key = 0x0E, tab_key = 0x0F, enter_key = 0x1C;
constexpr uint8_t up = 0x48, down = 0x50, right = 0x4D, left = 0x4B, home = 0x47, end = 0x4F;
constexpr uint8_t page_up = 0x49, page_down = 0x51, insert = 0x52, del = 0x53;
constexpr uint8_t f11 = 0x57, f12 = 0x58;

constexpr uint8_t function_key(int number) {  // F1-F10
  return static_cast<uint8_t>(0x3B + number - 1);
}

// The characters of the US keyboard's keys by make code, from 02h: without
// Shift, and with it.
constexpr std::string_view us_plain =
    "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./"sv;
constexpr std::string_view us_shifted =
    "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?"sv;
constexpr uint8_t first_us_key = 0x02;
constexpr uint8_t space_key = 0x39;

// The key that types ASCII `c` on a US keyboard; scan code 0 for none.
PcKey us_key(char c) {
  if (c == '\0') return {};
  if (c == ' ') return {space_key, U' ', 0};
  for (size_t i = 0; i < us_plain.size(); ++i) {
    const auto scan_code = static_cast<uint8_t>(first_us_key + i);
    if (us_plain[i] == c) return {scan_code, static_cast<char32_t>(c), 0};
    if (us_shifted[i] == c) return {scan_code, static_cast<char32_t>(c), PcShift::left_shift};
  }
  return {0, static_cast<char32_t>(c), 0};
}

// The key of CSI n ~.
std::optional<uint8_t> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4:
    case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(n - 11);
    case 23: return f11;
    case 24: return f12;
    default: return std::nullopt;
  }
}

// The key of CSI or SS3 followed by a letter; Z is Shift-Tab.
std::optional<uint8_t> letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(final_byte - 'P' + 1);
    case 'Z': return tab_key;
    default: return std::nullopt;
  }
}

// The shift keys of the modifier parameter m (1 + shift 1, alt 2, ctrl 4,
// meta 8, which the PC has not).
std::optional<uint8_t> shifts_of(int m) {
  if (m < 1 || m > 16) return std::nullopt;
  const int modifiers = m - 1;
  return static_cast<uint8_t>(((modifiers & 1) ? PcShift::left_shift : 0) |
                              ((modifiers & 2) ? PcShift::alt : 0) |
                              ((modifiers & 4) ? PcShift::ctrl : 0));
}

// Up to two numbers separated by ';', each at most three digits; an empty
// number is 0. Nothing for anything else.
struct Parameters {
  int count = 0;
  int values[2] = {0, 0};
};

std::optional<Parameters> parse(std::string_view text) {
  Parameters result;
  if (text.empty()) return result;
  int digits = 0;
  result.count = 1;
  for (char c : text) {
    if (c == ';') {
      if (result.count == 2) return std::nullopt;
      ++result.count;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      int& value = result.values[result.count - 1];
      value = value * 10 + (c - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace

void KeyDecoder::feed(uint8_t byte) {
  // CR LF is one Enter, as is either alone.
  const bool second_half_of_enter = after_carriage_return_ && byte == '\n';
  after_carriage_return_ = false;
  if (second_half_of_enter) return;

  switch (state_) {
    case State::ground: return ground(byte);
    case State::escape:
      if (byte == '[') return start_sequence(State::csi);
      if (byte == 'O') return start_sequence(State::ss3);
      // Esc pressed on its own, then another key.
      state_ = State::ground;
      key(esc_key, escape);
      return ground(byte);
    case State::csi:
    case State::ss3: return sequence_byte(byte);
    case State::linux_function:
      // The Linux console's F1-F5: ESC [ [ A to E.
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') key(function_key(byte - 'A' + 1), 0);
      return;
    case State::utf8: return utf8_byte(byte);
  }
}

void KeyDecoder::flush() {
  if (state_ == State::escape) key(esc_key, escape);
  state_ = State::ground;
  after_carriage_return_ = false;
}

PcKey KeyDecoder::pop() {
  assert(!keys_.empty());
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::ground(uint8_t byte) {
  switch (byte) {
    case 0x00: return key(0x03, 0, PcShift::ctrl);  // Ctrl-@, on the 2 key
    case 0x08:
    case 0x7F: return key(backspace_key, 0x08);
    case '\t': return key(tab_key, '\t');
    case '\r': after_carriage_return_ = true; return key(enter_key, '\r');
    case '\n': return key(enter_key, '\r');
    case escape: state_ = State::escape; return;
  }
  if (byte < 0x20) {
    // Ctrl and the key of the letter or sign 40h above it: 01h is Ctrl-A.
    const char sign = static_cast<char>(byte | 0x40);
    const PcKey typed = us_key(sign >= 'A' && sign <= 'Z' ? static_cast<char>(sign + 0x20) : sign);
    return key(typed.scan_code, typed.character, typed.shifts | PcShift::ctrl);
  }
  if (byte < 0x80) {
    const PcKey typed = us_key(static_cast<char>(byte));
    return key(typed.scan_code, typed.character, typed.shifts);
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    character_ = byte & 0x1F;
    continuation_bytes_ = 1;
    smallest_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    character_ = byte & 0x0F;
    continuation_bytes_ = 2;
    smallest_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    character_ = byte & 0x07;
    continuation_bytes_ = 3;
    smallest_ = 0x10000;
  } else {
    return;  // not the start of a UTF-8 character
  }
  state_ = State::utf8;
}

void KeyDecoder::utf8_byte(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    // The character broke off: drop it, the byte starts something new.
    state_ = State::ground;
    return ground(byte);
  }
  character_ = character_ << 6 | (byte & 0x3F);
  if (--continuation_bytes_ > 0) return;
  state_ = State::ground;
  const bool valid = character_ >= smallest_ && character_ <= 0x10FFFF &&
                     !(character_ >= 0xD800 && character_ <= 0xDFFF);
  // A key of another layout: the machine takes the character alone.
  if (valid) key(0, character_);
}

void KeyDecoder::start_sequence(State state) {
  state_ = state;
  parameter_length_ = 0;
  unknown_sequence_ = false;
}

void KeyDecoder::sequence_byte(uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3F) {  // parameter bytes
    if (parameter_length_ < parameters_.size()) {
      parameters_[parameter_length_++] = static_cast<char>(byte);
    } else {
      unknown_sequence_ = true;
    }
  } else if (byte >= 0x20 && byte <= 0x2F) {  // intermediate bytes: no key uses them
    unknown_sequence_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    finish_sequence(byte);
  } else {
    // Not part of any sequence: drop what came so far and read the byte afresh.
    state_ = State::ground;
    ground(byte);
  }
}

void KeyDecoder::finish_sequence(uint8_t final_byte) {
  const State kind = state_;
  state_ = State::ground;
  if (unknown_sequence_) return;
  const std::optional<Parameters> p =
      parse(std::string_view(parameters_.data(), parameter_length_));
  if (!p) return;

  if (kind == State::csi && final_byte == '[' && p->count == 0) {
    state_ = State::linux_function;
    return;
  }
  std::optional<uint8_t> scan_code;
  int modifiers = 1;
  if (final_byte == '~' && kind == State::csi) {
    // CSI n ~ or CSI n ; m ~
    if (p->count == 0) return;
    scan_code = tilde_key(p->values[0]);
    if (p->count == 2) modifiers = p->values[1];
  } else {
    // A letter, alone or as CSI 1 ; m letter
    scan_code = letter_key(final_byte);
    if (p->count == 1 || (p->count == 2 && p->values[0] != 1)) return;
    if (p->count == 2) modifiers = p->values[1];
  }
  const std::optional<uint8_t> shifts = shifts_of(modifiers);
  if (!scan_code || !shifts) return;
  // CSI Z is Shift-Tab itself.
  if (*scan_code == tab_key) return key(tab_key, '\t', *shifts | PcShift::left_shift);
  key(*scan_code, 0, *shifts);
}

void KeyDecoder::key(uint8_t scan_code, char32_t character, uint8_t shifts) {
  keys_.push_back({scan_code, character, shifts});
}

}  // namespace host
