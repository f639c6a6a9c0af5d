#include "platform/host/keyboard/key_input.h"

namespace host {

namespace {

// How often the idle work runs while a person types nothing.
constexpr int idle_wait_ms = 200;

}  // namespace

KeyInput::KeyInput(KeySource& source) : source_(source), typed_(source.typed()) {}

bool KeyInput::read(int timeout_ms) {
  PcKey key;
  switch (source_.read(timeout_ms, &key)) {
    case KeySource::Read::ended: ended_ = true; return false;
    case KeySource::Read::none: return false;
    case KeySource::Read::key:
      if (const std::optional<KeyEvent> event = bios_key(key)) queued_.push_back(*event);
      return true;
  }
  return false;
}

// The next event that may be taken now.
std::optional<KeyEvent> KeyInput::take() {
  const bool waiting = held_ && typed_ && !ended_;
  for (auto event = queued_.begin(); event != queued_.end(); ++event) {
    if (waiting && event->kind != KeyEvent::Kind::break_key) continue;
    const KeyEvent taken = *event;
    queued_.erase(event);
    return taken;
  }
  return std::nullopt;
}

std::optional<KeyEvent> KeyInput::next(const std::function<void()>& idle) {
  for (;;) {
    if (const std::optional<KeyEvent> event = take()) return event;
    if (ended_) return std::nullopt;
    if (!typed_) {
      // A file, a pipe or a script: wait as long as it takes.
      read(-1);
    } else if (!read(idle_wait_ms) && !ended_ && idle) {
      idle();
    }
  }
}

bool KeyInput::break_pending() {
  if (!typed_ || ended_) return false;
  while (read(0)) {
  }
  for (auto event = queued_.begin(); event != queued_.end(); ++event)
    if (event->kind == KeyEvent::Kind::break_key) {
      queued_.erase(event);
      return true;
    }
  return false;
}

}  // namespace host
