// Any byte stream, split by pauses anywhere, must give well-formed keys as
// the keyboard BIOS makes them: a key without a character has a scan code,
// Ctrl-F4 never reaches the program as a key, and nothing a sequence held
// leaks out later.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/host/keyboard/bios_keys.h"
#include "platform/host/vt/key_decoder.h"

namespace {

using host::KeyDecoder;
using host::KeyEvent;

void check(bool condition) {
  if (!condition) std::abort();
}

// Every key now waiting: what feed() or flush() produced at once.
void take_events(KeyDecoder& decoder, std::vector<KeyEvent>& events) {
  while (decoder.has_key()) {
    const std::optional<KeyEvent> event = host::bios_key(decoder.pop());
    if (!event) continue;
    if (event->kind == KeyEvent::Kind::break_key) check(event->character == 3);
    if (event->kind == KeyEvent::Kind::next_medium) check(event->character == 0);
    // A key without a character has its scan code, never Ctrl-F4's.
    if (event->kind == KeyEvent::Kind::key && event->character == 0)
      check(event->scan_code != 0 && event->scan_code != 0x61);
    events.push_back(*event);
  }
}

}  // namespace

// The first byte chooses where pauses fall: after every byte whose low bits
// match it, or nowhere.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pause_mask = data[0];
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  for (size_t i = 1; i < size; ++i) {
    decoder.feed(data[i]);
    take_events(decoder, events);
    if (pause_mask != 0 && (data[i] & pause_mask) == pause_mask) {
      decoder.flush();
      take_events(decoder, events);
    }
  }
  decoder.flush();
  take_events(decoder, events);
  // Each byte gives at most one key.
  check(events.size() <= size - 1);

  // The same bytes read in one go, the events taken only at the end, give the
  // same keys when there are no pauses in between.
  if (pause_mask == 0) {
    KeyDecoder whole;
    for (size_t i = 1; i < size; ++i) whole.feed(data[i]);
    whole.flush();
    std::vector<KeyEvent> at_once;
    take_events(whole, at_once);
    check(at_once == events);
  }
  return 0;
}
