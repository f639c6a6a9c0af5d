// The page as the machine's home: its keys, its clock, its report, and a
// display that leaves the drawing to the page, which reads video memory in
// its animation frames (page_view.cpp).
#include "platform/host/web/page_home.h"

#include <emscripten.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace {

EM_JS(void, report_to_page, (const char* bytes, int length), {
  for (let i = 0; i < length; ++i) Module.vorkaPage.reportByte(HEAPU8[bytes + i]);
});

// The report, shown by the page when the run ends.
class PageReport : public host::ReportSink {
 public:
  void write(std::string_view bytes) override {
    report_to_page(bytes.data(), static_cast<int>(bytes.size()));
  }
};

EM_JS(int, page_keys_waiting, (), { return Module.vorkaPage.keysWaiting() ? 1 : 0; });

EM_JS(int, take_page_key_byte, (), { return Module.vorkaPage.takeKeyByte(); });

// Returns when a key arrives or after `timeout_ms` (never when negative).
EM_ASYNC_JS(void, wait_for_page_keys, (int timeout_ms), {
  await Module.vorkaPage.waitForKeys(timeout_ms);
});

// The bytes of the keys typed on the page, as a terminal sends them; a wait
// gives the browser its turn.
class PageKeys : public host::KeySource {
 public:
  int read(int timeout_ms, uint8_t* bytes, int size) override {
    const double deadline_ms = emscripten_get_now() + timeout_ms;
    while (!page_keys_waiting() && timeout_ms != 0) {
      const double left_ms = deadline_ms - emscripten_get_now();
      if (timeout_ms > 0 && left_ms <= 0) break;
      wait_for_page_keys(timeout_ms < 0 ? -1 : static_cast<int>(std::ceil(left_ms)));
    }
    int got = 0;
    while (got < size && page_keys_waiting())
      bytes[got++] = static_cast<uint8_t>(take_page_key_byte());
    return got;
  }
  bool is_terminal() const override { return true; }
};

// The browser's clock; a wait gives the browser its turn, so the page
// draws and takes keys meanwhile.
class PageClock : public host::WaitClock {
 public:
  uint64_t now_us() override { return static_cast<uint64_t>(emscripten_get_now() * 1000); }
  void sleep_until_us(uint64_t due_us) override {
    const uint64_t now = now_us();
    if (due_us > now) emscripten_sleep(static_cast<unsigned>((due_us - now) / 1000));
  }
};

// The page draws the screen itself, at its own frames, from video memory; the
// pace holds, for the person watching.
class PageDisplay : public host::DisplaySink {
 public:
  void present(const host::VideoAdapter&, const host::StatusLine&) override {}
  bool active() const override { return true; }
  bool fits() const override { return true; }
  void finish(bool) override {}
};

struct PageHome {
  PageDisplay display;
  PageKeys keys;
  PageClock clock;
  PageReport report;
};

}  // namespace

host::MachineHome page_home() {
  const auto home = std::make_shared<PageHome>();
  host::MachineHome connection;
  connection.display = &home->display;
  connection.keys = &home->keys;
  connection.clock = &home->clock;
  connection.report = &home->report;
  connection.owner = home;
  return connection;
}
