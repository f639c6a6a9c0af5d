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
