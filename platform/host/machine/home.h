#pragma once
// What a home of the hosted PC (the terminal, the web page) gives the core:
// the few interfaces through which the machine meets the world around it.
#include <cstdint>
#include <string_view>

namespace host {

// Where bytes leaving the machine go: the report on standard error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Where the keys come from: the bytes a terminal sends for them.
class KeySource {
 public:
  static constexpr int ended = -1;

  virtual ~KeySource() = default;
  // Up to `size` bytes into `bytes`, waiting up to `timeout_ms` for the first
  // (as long as it takes when negative): their count, 0 when none came in
  // time, or `ended` once input has ended.
  virtual int read(int timeout_ms, uint8_t* bytes, int size) = 0;
  // Whether a person types them at a terminal: a lone ESC may then be the
  // start of a sequence still on its way, and keys typed unseen are held.
  virtual bool is_terminal() const = 0;
};

// Real time, for the pace of drawing: a steady clock and a wait on it that
// lets the home do its own work meanwhile (the browser draws its frames).
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual uint64_t now_us() = 0;
  // Returns at once when `due_us` has passed.
  virtual void sleep_until_us(uint64_t due_us) = 0;
};

}  // namespace host
