#pragma once
// Turns the bytes a terminal (or a script on standard input) sends into keys
// as DOS reads them: a character code, or 0 and then the PC scan code for
// keys without a character. Escape sequences are taken apart here; those that
// name no PC key are dropped whole, never passed on as loose bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace host {

struct KeyEvent {
  enum class Kind {
    key,          // `code` is what DOS reads next
    next_medium,  // Ctrl-F4: the machine's own, changes diskettes
    break_key,    // Ctrl-C
  };
  Kind kind;
  uint8_t code;
  bool operator==(const KeyEvent&) const = default;
};

class KeyDecoder {
 public:
  void feed(uint8_t byte);
  // No more bytes soon (a pause on a terminal, the end of a script): a lone
  // ESC is the Esc key, an unfinished sequence is dropped.
  void flush();
  bool has_event() const { return !events_.empty(); }
  // Only when has_event().
  KeyEvent pop();

 private:
  enum class State { ground, escape, csi, ss3, linux_function, utf8 };

  void ground(uint8_t byte);
  void start_sequence(State state);
  void sequence_byte(uint8_t byte);
  void finish_sequence(uint8_t final_byte);
  void utf8_byte(uint8_t byte);
  void key(uint8_t code);
  void extended_key(uint8_t scan_code);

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

  std::deque<KeyEvent> events_;
};

}  // namespace host
