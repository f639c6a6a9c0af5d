// The two waits of the hosted PC, made to give the browser its turn: the
// C library's poll() and nanosleep() would spin without ever returning to
// the page. Keys come from the page on descriptor 0 (see web_main.cpp);
// every other descriptor is always ready, as files are.
#include <emscripten.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cmath>

namespace {

EM_JS(int, page_keys_waiting, (), { return Module.vorkaPage.keysWaiting() ? 1 : 0; });

// Returns when a key arrives or after `timeout_ms` (never when negative).
EM_ASYNC_JS(void, wait_for_page_keys, (int timeout_ms), {
  await Module.vorkaPage.waitForKeys(timeout_ms);
});

}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
  const double deadline_ms = emscripten_get_now() + timeout_ms;
  for (;;) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      const bool readable = fds[i].fd != STDIN_FILENO || page_keys_waiting();
      fds[i].revents = static_cast<short>(fds[i].events & (readable ? POLLIN | POLLOUT : POLLOUT));
      if (fds[i].revents != 0) ++ready;
    }
    if (ready > 0 || timeout_ms == 0) return ready;
    const double left_ms = deadline_ms - emscripten_get_now();
    if (timeout_ms > 0 && left_ms <= 0) return 0;
    wait_for_page_keys(timeout_ms < 0 ? -1 : static_cast<int>(std::ceil(left_ms)));
  }
}

extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
  emscripten_sleep(static_cast<unsigned>(request->tv_sec * 1000 + request->tv_nsec / 1000000));
  if (remaining != nullptr) *remaining = {};
  return 0;
}
