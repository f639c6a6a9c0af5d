#pragma once
// Where the hosted PC's keys come from: the home's key source (a terminal,
// a file or pipe, a test's script, the page), its PC keys made into what the
// keyboard BIOS gives the program.
#include <deque>
#include <functional>
#include <optional>

#include "platform/host/keyboard/bios_keys.h"
#include "platform/host/machine/home.h"

namespace host {

class KeyInput {
 public:
  // Reads `source`, which must outlive this.
  explicit KeyInput(KeySource& source);

  // Blocks for the next event; nullopt once input has ended. `idle` runs
  // while a person types nothing (to follow resizes).
  std::optional<KeyEvent> next(const std::function<void()>& idle);
  // While held, typed keys wait in order, still read so that the break key
  // ends at once; next() returns only that, and keeps calling `idle`, which
  // may let them go. Keys from a file or a script never wait.
  void hold(bool held) { held_ = held; }
  // Reads what a person has already typed, without waiting; true when the
  // break key was among it (it is taken out, other keys stay queued).
  bool break_pending();

 private:
  // Reads one key into the queue, waiting up to `timeout_ms`; false when
  // none came.
  bool read(int timeout_ms);
  std::optional<KeyEvent> take();

  KeySource& source_;
  bool typed_;
  bool ended_ = false;
  bool held_ = false;
  std::deque<KeyEvent> queued_;
};

}  // namespace host
