#include "platform/host/vt/vt_key_source.h"

#include <algorithm>

namespace host {

namespace {

// How long a terminal may pause inside an escape sequence: after that, a
// lone ESC is the Esc key.
constexpr int escape_wait_ms = 50;

}  // namespace

KeySource::Read VtKeySource::read(int timeout_ms, PcKey* key) {
  for (;;) {
    if (decoder_.has_key()) {
      *key = decoder_.pop();
      return Read::key;
    }
    if (ended_) return Read::ended;
    // The rest of a sequence begun is waited for briefly, unless the caller
    // only looks at what came already.
    const bool rest_of_sequence = terminal_ && decoder_.in_sequence() && timeout_ms != 0;
    uint8_t bytes[256];
    const int got = read_bytes(rest_of_sequence ? escape_wait_ms : timeout_ms, bytes, sizeof bytes);
    if (got == bytes_ended) {
      ended_ = true;
      decoder_.flush();
    } else if (got == 0) {
      if (!rest_of_sequence) return Read::none;
      decoder_.flush();
    }
    for (int i = 0; i < got; ++i) decoder_.feed(bytes[i]);
  }
}

int ScriptKeySource::read_bytes(int, uint8_t* bytes, int size) {
  if (position_ == script_.size()) return bytes_ended;
  const size_t count = std::min(script_.size() - position_, static_cast<size_t>(size));
  std::copy_n(script_.begin() + static_cast<std::ptrdiff_t>(position_), count, bytes);
  position_ += count;
  return static_cast<int>(count);
}

}  // namespace host
