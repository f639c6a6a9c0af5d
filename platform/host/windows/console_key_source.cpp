/*
 * Waits for console input and the break event together, queues the keys of each read and hands out
 * one per call. Queued keys go first: a break is looked for only once the queue is empty.
 * Redirected input is read as plain bytes instead.
 */
#include "platform/host/windows/console_key_source.h"

#include <iterator>

#include "platform/host/windows/console_keys.h"

namespace host {

KeySource::Read ConsoleKeySource::read(int timeout_ms, PcKey* key) {
  const ULONGLONG started = GetTickCount64();
  while (pending_.empty()) {
    if (session_.take_break()) {
      *key = break_key;
      return Read::key;
    }
    DWORD left = INFINITE;
    if (timeout_ms >= 0) {
      // The time already waited is taken off on each turn: of 100 ms, 30 spent leave 70.
      const ULONGLONG waited = GetTickCount64() - started;
      if (waited >= static_cast<ULONGLONG>(timeout_ms)) return Read::none;
      left = static_cast<DWORD>(timeout_ms - waited);
    }
    const HANDLE waits[2] = {session_.input(), session_.break_event()};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, left);
    if (woken == WAIT_TIMEOUT) return Read::none;
    // The event stays set until take_break() resets it at the top of the loop.
    if (woken == WAIT_OBJECT_0 + 1) continue;
    if (woken != WAIT_OBJECT_0) return Read::ended;
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputW(session_.input(), records, static_cast<DWORD>(std::size(records)),
                           &count))
      return Read::ended;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      if (const std::optional<PcKey> pressed = pc_key(event))
        pending_.insert(pending_.end(),
                        event.bKeyDown && event.wRepeatCount > 1 ? event.wRepeatCount : 1,
                        *pressed);
    }
    // A resize (WINDOW_BUFFER_SIZE_EVENT) is seen by the display when it next draws.
    if (pending_.empty() && count > 0) return Read::none;
  }
  *key = pending_.front();
  pending_.pop_front();
  return Read::key;
}

// The timeout is not used: ReadFile itself waits for data. A file's end gives zero bytes and a
// closed pipe an error, so both end the keys.
int HandleKeySource::read_bytes(int, uint8_t* bytes, int size) {
  DWORD got = 0;
  if (!ReadFile(input_, bytes, static_cast<DWORD>(size), &got, nullptr) || got == 0)
    return bytes_ended;
  return static_cast<int>(got);
}

}  // namespace host
