#pragma once
// The terminal home's keys: the bytes read from a descriptor, standard input,
// decoded as a terminal's.
#include "platform/host/vt/vt_key_source.h"

namespace host {

class FdKeySource : public VtKeySource {
 public:
  // Reads `fd`, which stays open as long as this; `is_terminal` when it is a
  // terminal in raw mode.
  FdKeySource(int fd, bool is_terminal) : VtKeySource(is_terminal), fd_(fd) {}

 protected:
  int read_bytes(int timeout_ms, uint8_t* bytes, int size) override;

 private:
  int fd_;
};

}  // namespace host
