/*
 * Bytes from the source or the script pass through one decoder, and take() moves its events into
 * queued_ and hands them out in order. next() alternates take() with one more read until an event
 * or the end of input comes. break_pending() shares that queue, so other keys it reads early come
 * out of later next() calls.
 */
#include "platform/host/keyboard/key_input.h"

namespace host {

namespace {

// How long a terminal may pause inside an escape sequence.
constexpr int escape_wait_ms = 50;
constexpr int idle_wait_ms = 200;

}  // namespace

KeyInput::KeyInput(KeySource& source) : source_(&source), is_terminal_(source.is_terminal()) {}

KeyInput::KeyInput(std::string script) : scripted_(true), script_(std::move(script)) {}

bool KeyInput::read_available(int timeout_ms) {
  uint8_t bytes[256];
  const int got = source_->read(timeout_ms, bytes, sizeof bytes);
  if (got == KeySource::ended) {
    ended_ = true;
    decoder_.flush();
    return false;
  }
  for (int i = 0; i < got; ++i) decoder_.feed(bytes[i]);
  return got > 0;
}

// The next event that may be taken now.
std::optional<KeyEvent> KeyInput::take() {
  while (decoder_.has_event()) queued_.push_back(decoder_.pop());
  // Once input has ended the hold no longer counts; otherwise next() would report the end with
  // keys still queued.
  const bool waiting = held_ && is_terminal_ && !ended_;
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
    if (scripted_) {
      if (script_position_ < script_.size()) {
        decoder_.feed(static_cast<uint8_t>(script_[script_position_++]));
      } else {
        decoder_.flush();
        // The flush may turn a trailing ESC into a key, so the end is set only on a pass that
        // yields nothing.
        if (!decoder_.has_event()) ended_ = true;
      }
      continue;
    }
    if (!is_terminal_) {
      // A file or pipe: wait as long as it takes.
      read_available(-1);
      continue;
    }
    if (!read_available(escape_wait_ms)) {
      decoder_.flush();
      if (!decoder_.has_event() && !ended_) {
        if (idle) idle();
        // If idle() has just lifted the hold, queued keys are returned without this wait; while
        // held, the wait keeps the loop from spinning.
        if (held_ || queued_.empty()) read_available(idle_wait_ms);
      }
    }
  }
}

bool KeyInput::break_pending() {
  if (scripted_ || !is_terminal_ || ended_) return false;
  while (read_available(0)) {
  }
  bool found = false;
  while (decoder_.has_event()) {
    const KeyEvent event = decoder_.pop();
    if (event.kind == KeyEvent::Kind::break_key)
      found = true;
    else
      queued_.push_back(event);
  }
  return found;
}

}  // namespace host
