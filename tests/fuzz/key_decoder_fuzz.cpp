// Any byte stream, split by pauses anywhere, must give well-formed keys: a 0
// is always followed at once by a scan code, Ctrl-F4 never reaches the
// program as a key, and nothing a sequence held leaks out later.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/keyboard/key_decoder.h"

namespace {

using host::KeyDecoder;
using host::KeyEvent;

void check(bool condition) {
  if (!condition) std::abort();
}

// Every event now waiting: what feed() or flush() produced at once.
void take_events(KeyDecoder& decoder, std::vector<KeyEvent>& events) {
  const size_t first = events.size();
  while (decoder.has_event()) events.push_back(decoder.pop());
  for (size_t i = first; i < events.size(); ++i) {
    const KeyEvent& event = events[i];
    if (event.kind == KeyEvent::Kind::break_key) check(event.code == 3);
    if (event.kind == KeyEvent::Kind::next_medium) check(event.code == 0);
    if (event.kind != KeyEvent::Kind::key || event.code != 0) continue;
    // A 0 comes with its scan code, never alone, never Ctrl-F4's.
    check(i + 1 < events.size());
    const KeyEvent& scan = events[i + 1];
    check(scan.kind == KeyEvent::Kind::key && scan.code != 0 && scan.code != 0x61);
    ++i;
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
  // Each byte gives at most one key, or one pair for a key without a character.
  check(events.size() <= 2 * (size - 1));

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
