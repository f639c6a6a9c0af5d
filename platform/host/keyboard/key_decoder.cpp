#include "platform/host/keyboard/key_decoder.h"

#include <cassert>
#include <optional>
#include <string_view>

#include "platform/host/video/cp437.h"

namespace host {

namespace {

constexpr uint8_t escape = 0x1B;
constexpr uint8_t ctrl_f4 = 0x61;  // the scan code that never reaches the program

// The scan codes of a key without a character, alone and with each modifier.
// Where the PC has no code of its own for a combination, the plain one.
struct ScanCodes {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ScanCodes up = {0x48, 0x48, 0x48, 0x48};
constexpr ScanCodes down = {0x50, 0x50, 0x50, 0x50};
constexpr ScanCodes right = {0x4D, 0x4D, 0x74, 0x4D};
constexpr ScanCodes left = {0x4B, 0x4B, 0x73, 0x4B};
constexpr ScanCodes home = {0x47, 0x47, 0x77, 0x47};
constexpr ScanCodes end = {0x4F, 0x4F, 0x75, 0x4F};
constexpr ScanCodes page_up = {0x49, 0x49, 0x84, 0x49};
constexpr ScanCodes page_down = {0x51, 0x51, 0x76, 0x51};
constexpr ScanCodes insert = {0x52, 0x52, 0x52, 0x52};
constexpr ScanCodes del = {0x53, 0x53, 0x53, 0x53};
constexpr ScanCodes shift_tab = {0x0F, 0x0F, 0x0F, 0x0F};
constexpr ScanCodes f11 = {0x85, 0x85, 0x85, 0x85};
constexpr ScanCodes f12 = {0x86, 0x86, 0x86, 0x86};

constexpr ScanCodes function_key(int number) {  // F1-F10
  const auto offset = static_cast<uint8_t>(number - 1);
  return {static_cast<uint8_t>(0x3B + offset), static_cast<uint8_t>(0x54 + offset),
          static_cast<uint8_t>(0x5E + offset), static_cast<uint8_t>(0x68 + offset)};
}

// The key of CSI n ~.
std::optional<ScanCodes> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4: case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11);
    case 23: return f11;
    case 24: return f12;
    default: return std::nullopt;
  }
}

// The key of CSI or SS3 followed by a letter.
std::optional<ScanCodes> letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': case 'Q': case 'R': case 'S': return function_key(final_byte - 'P' + 1);
    case 'Z': return shift_tab;
    default: return std::nullopt;
  }
}

// The scan code for the modifier parameter m (1 + shift 1, alt 2, ctrl 4,
// meta 8); as on the PC, Alt wins over Ctrl and Ctrl over Shift.
std::optional<uint8_t> with_modifiers(const ScanCodes& key, int m) {
  if (m < 1 || m > 16) return std::nullopt;
  const int modifiers = m - 1;
  if (modifiers & 2) return key.alt;
  if (modifiers & 4) return key.ctrl;
  if (modifiers & 1) return key.shift;
  return key.plain;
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
    case State::ground:
      return ground(byte);
    case State::escape:
      if (byte == '[') return start_sequence(State::csi);
      if (byte == 'O') return start_sequence(State::ss3);
      // Esc pressed on its own, then another key.
      state_ = State::ground;
      key(escape);
      return ground(byte);
    case State::csi:
    case State::ss3:
      return sequence_byte(byte);
    case State::linux_function:
      // The Linux console's F1-F5: ESC [ [ A to E.
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') extended_key(function_key(byte - 'A' + 1).plain);
      return;
    case State::utf8:
      return utf8_byte(byte);
  }
}

void KeyDecoder::flush() {
  if (state_ == State::escape) key(escape);
  state_ = State::ground;
  after_carriage_return_ = false;
}

KeyEvent KeyDecoder::pop() {
  assert(!events_.empty());
  const KeyEvent event = events_.front();
  events_.pop_front();
  return event;
}

void KeyDecoder::ground(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return extended_key(0x03);  // Ctrl-@: the PC gives 0 and scan code 3
    case 0x03:
      events_.push_back({KeyEvent::Kind::break_key, 0x03});
      return;
    case 0x08:
    case 0x7F:
      return key(0x08);
    case '\r':
      after_carriage_return_ = true;
      return key(0x0D);
    case '\n':
      return key(0x0D);
    case escape:
      state_ = State::escape;
      return;
  }
  if (byte < 0x80) return key(byte);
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
  const int code = valid ? cp437_from_unicode(character_) : -1;
  if (code >= 0) key(static_cast<uint8_t>(code));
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
  std::optional<ScanCodes> scan_codes;
  int modifiers = 1;
  if (final_byte == '~' && kind == State::csi) {
    // CSI n ~ or CSI n ; m ~
    if (p->count == 0) return;
    scan_codes = tilde_key(p->values[0]);
    if (p->count == 2) modifiers = p->values[1];
  } else {
    // A letter, alone or as CSI 1 ; m letter
    scan_codes = letter_key(final_byte);
    if (p->count == 1 || (p->count == 2 && p->values[0] != 1)) return;
    if (p->count == 2) modifiers = p->values[1];
  }
  if (!scan_codes) return;
  const std::optional<uint8_t> scan_code = with_modifiers(*scan_codes, modifiers);
  if (!scan_code) return;
  if (*scan_code == ctrl_f4) {
    events_.push_back({KeyEvent::Kind::next_medium, 0});
    return;
  }
  extended_key(*scan_code);
}

void KeyDecoder::key(uint8_t code) { events_.push_back({KeyEvent::Kind::key, code}); }

void KeyDecoder::extended_key(uint8_t scan_code) {
  key(0);
  key(scan_code);
}

}  // namespace host
