#pragma once
// Where the hosted PC's keys come from: the home's key source (a terminal in
// raw mode, a file or pipe, the page), or a script given by a test. Bytes are
// decoded the same way in every case.
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/keyboard/key_decoder.h"
#include "platform/host/machine/home.h"

namespace host {

class KeyInput {
 public:
  // Reads `source`, which must outlive this; whether it is a terminal
  // decides whether a lone ESC waits for more.
  explicit KeyInput(KeySource& source);
  // Takes keys from `script`, then reports the end of input.
  explicit KeyInput(std::string script);

  // Blocks for the next event; nullopt once input has ended. `idle` runs
  // while a terminal is quiet (to follow resizes).
  std::optional<KeyEvent> next(const std::function<void()>& idle);
  // While held, keys from a terminal wait in order, still read so that the
  // break key ends at once; next() returns only that, and keeps calling
  // `idle`, which may let them go. Keys from a file or a script never wait.
  void hold(bool held) { held_ = held; }
  // Reads what a terminal has already sent, without waiting; true when the
  // break key was among it (it is taken out, other keys stay queued).
  bool break_pending();
  // More keys of a script, for tests that feed a run step by step.
  void add_script(const std::string& more) {
    script_ += more;
    ended_ = false;
  }

 private:
  bool read_available(int timeout_ms);
  std::optional<KeyEvent> take();

  KeySource* source_ = nullptr;
  bool is_terminal_ = false;
  bool scripted_ = false;
  std::string script_;
  size_t script_position_ = 0;
  bool ended_ = false;
  bool held_ = false;
  KeyDecoder decoder_;
  std::deque<KeyEvent> queued_;
};

}  // namespace host
