#pragma once
// The terminal home's keys: the bytes read from a descriptor, standard input.
#include "platform/host/machine/home.h"

namespace host {

class FdKeySource : public KeySource {
 public:
  // Reads `fd`, which stays open as long as this; `is_terminal` when it is a
  // terminal in raw mode.
  FdKeySource(int fd, bool is_terminal) : fd_(fd), is_terminal_(is_terminal) {}

  int read(int timeout_ms, uint8_t* bytes, int size) override;
  bool is_terminal() const override { return is_terminal_; }

 private:
  int fd_;
  bool is_terminal_;
};

}  // namespace host
