#pragma once
// The Windows home's keys: console key events read from the console's
// input, with Ctrl-C and Ctrl-Break as the break key; or the bytes of
// standard input, decoded as a terminal's, when it is a file or a pipe.
#include <windows.h>

#include <deque>

#include "platform/host/machine/home.h"
#include "platform/host/vt/vt_key_source.h"
#include "platform/host/windows/console_session.h"

namespace host {

class ConsoleKeySource : public KeySource {
 public:
  explicit ConsoleKeySource(ConsoleSession& session) : session_(session) {}

  Read read(int timeout_ms, PcKey* key) override;
  bool typed() const override { return true; }

 private:
  ConsoleSession& session_;
  std::deque<PcKey> pending_;  // a key's repeats, the other keys of one read
};

// Standard input as it is, when it is no console: a file or a pipe.
class HandleKeySource : public VtKeySource {
 public:
  explicit HandleKeySource(HANDLE input) : VtKeySource(false), input_(input) {}

 protected:
  int read_bytes(int timeout_ms, uint8_t* bytes, int size) override;

 private:
  HANDLE input_;
};

}  // namespace host
