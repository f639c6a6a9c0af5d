#include "platform/host/windows/console_key_source.h"

#include <algorithm>
#include <cstring>

#include "platform/host/windows/console_keys.h"

namespace host {

namespace {

constexpr uint8_t break_byte = 0x03;

}  // namespace

int ConsoleKeySource::read(int timeout_ms, uint8_t* bytes, int size) {
  const DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  const ULONGLONG started = GetTickCount64();
  while (pending_.empty()) {
    if (session_.take_break()) {
      bytes[0] = break_byte;
      return 1;
    }
    const ULONGLONG waited = GetTickCount64() - started;
    if (timeout != INFINITE && waited >= timeout) return 0;
    const HANDLE waits[2] = {session_.input(), session_.break_event()};
    const DWORD left = timeout == INFINITE ? INFINITE : static_cast<DWORD>(timeout - waited);
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, left);
    if (woken == WAIT_TIMEOUT) return 0;
    if (woken == WAIT_OBJECT_0 + 1) continue;
    if (woken != WAIT_OBJECT_0) return ended;
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputW(session_.input(), records, static_cast<DWORD>(std::size(records)), &count))
      return ended;
    for (DWORD i = 0; i < count; ++i)
      if (records[i].EventType == KEY_EVENT) pending_ += terminal_bytes(records[i].Event.KeyEvent);
    // A resize (WINDOW_BUFFER_SIZE_EVENT) is seen by the display when it next draws.
    if (pending_.empty() && count > 0) return 0;
  }
  const size_t taken = std::min(pending_.size(), static_cast<size_t>(size));
  std::memcpy(bytes, pending_.data(), taken);
  pending_.erase(0, taken);
  return static_cast<int>(taken);
}

int HandleKeySource::read(int, uint8_t* bytes, int size) {
  DWORD got = 0;
  if (!ReadFile(input_, bytes, static_cast<DWORD>(size), &got, nullptr) || got == 0) return ended;
  return static_cast<int>(got);
}

}  // namespace host
