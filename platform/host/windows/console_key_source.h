#pragma once
// The Windows home's keys: console key events read from the console's
// input, with Ctrl-C and Ctrl-Break as the break key; or the bytes of
// standard input when it is a file or a pipe.
#include <windows.h>

#include <string>

#include "platform/host/machine/home.h"
#include "platform/host/windows/console_session.h"

namespace host {

class ConsoleKeySource : public KeySource {
 public:
  explicit ConsoleKeySource(ConsoleSession& session) : session_(session) {}

  int read(int timeout_ms, uint8_t* bytes, int size) override;
  bool is_terminal() const override { return true; }

 private:
  ConsoleSession& session_;
  std::string pending_;  // bytes of a key that did not fit
};

// Standard input as it is, when it is no console: a file or a pipe.
class HandleKeySource : public KeySource {
 public:
  explicit HandleKeySource(HANDLE input) : input_(input) {}

  int read(int timeout_ms, uint8_t* bytes, int size) override;
  bool is_terminal() const override { return false; }

 private:
  HANDLE input_;
};

}  // namespace host
