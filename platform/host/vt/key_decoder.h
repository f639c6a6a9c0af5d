#pragma once
// Turns the bytes a terminal (or a script on standard input) sends into the
// PC keys they stand for: a character as the key that types it on a US
// keyboard, a control character as Ctrl and that key, an escape sequence as
// its key and the shift keys it names. Sequences that name no PC key are
// dropped whole, never passed on as loose bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/host/machine/home.h"

namespace host {

class KeyDecoder {
 public:
  void feed(uint8_t byte);
  // No more bytes soon (a pause on a terminal, the end of a script): a lone
  // ESC is the Esc key, an unfinished sequence is dropped.
  void flush();
  // Inside an escape sequence, or after a lone ESC: the rest may be on its way.
  bool in_sequence() const { return state_ != State::ground && state_ != State::utf8; }
  bool has_key() const { return !keys_.empty(); }
  // Only when has_key().
  PcKey pop();

 private:
  enum class State { ground, escape, csi, ss3, linux_function, utf8 };

  void ground(uint8_t byte);
  void start_sequence(State state);
  void sequence_byte(uint8_t byte);
  void finish_sequence(uint8_t final_byte);
  void utf8_byte(uint8_t byte);
  void key(uint8_t scan_code, char32_t character, uint8_t shifts = 0);

  State state_ = State::ground;
  bool after_carriage_return_ = false;

  // Parameter bytes of the escape sequence being read. Longer ones than any
  // key sends are only followed to their end, then dropped.
  std::array<char, 12> parameters_{};
  size_t parameter_length_ = 0;
  bool unknown_sequence_ = false;

  // The UTF-8 character being read.
  char32_t character_ = 0;
  int continuation_bytes_ = 0;
  char32_t smallest_ = 0;  // below this the encoding was too long

  std::deque<PcKey> keys_;
};

}  // namespace host
