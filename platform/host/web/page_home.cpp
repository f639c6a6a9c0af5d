// The page as the machine's home: its keys, its clock, its report, its
// display and its speaker, each a few calls into the page's scripts.
#include "platform/host/web/page_home.h"

#include <emscripten.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The bodies are JavaScript, which a C++ layout would break (`=>`, `===`).
// clang-format off
EM_JS(void, report_to_page, (const char* bytes, int length), {
  for (let i = 0; i < length; ++i) Module.vorkaPage.reportByte(HEAPU8[bytes + i]);
});
// clang-format on

// The report, shown by the page when the run ends.
class PageReport : public host::ReportSink {
 public:
  void write(std::string_view bytes) override {
    report_to_page(bytes.data(), static_cast<int>(bytes.size()));
  }
};

// clang-format off
EM_JS(int, page_keys_waiting, (), { return Module.vorkaPage.keysWaiting() ? 1 : 0; });

// The next key typed on the page, as keys.js makes it.
EM_JS(void, take_page_key, (int* scan_code, int* character, int* shifts), {
  const key = Module.vorkaPage.takeKey();
  HEAP32[scan_code >> 2] = key.scanCode;
  HEAP32[character >> 2] = key.character;
  HEAP32[shifts >> 2] = key.shifts;
});

// Returns when a key arrives or after `timeout_ms` (never when negative).
EM_ASYNC_JS(void, wait_for_page_keys, (int timeout_ms), {
  await Module.vorkaPage.waitForKeys(timeout_ms);
});
// clang-format on

// The keys typed on the page, PC keys as the browser's key events give
// them; a wait gives the browser its turn. Input never ends: the page stops
// a run by the break key.
class PageKeys : public host::KeySource {
 public:
  Read read(int timeout_ms, host::PcKey* key) override {
    const double deadline_ms = emscripten_get_now() + timeout_ms;
    while (!page_keys_waiting() && timeout_ms != 0) {
      const double left_ms = deadline_ms - emscripten_get_now();
      if (timeout_ms > 0 && left_ms <= 0) break;
      wait_for_page_keys(timeout_ms < 0 ? -1 : static_cast<int>(std::ceil(left_ms)));
    }
    if (!page_keys_waiting()) return Read::none;
    int scan_code = 0, character = 0, shifts = 0;
    take_page_key(&scan_code, &character, &shifts);
    *key = {static_cast<uint8_t>(scan_code), static_cast<char32_t>(character),
            static_cast<uint8_t>(shifts)};
    return Read::key;
  }
  bool typed() const override { return true; }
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

// clang-format off
EM_JS(void, show_page_frame, (const uint16_t* cells, int cell_count, int cursor, const char* status,
                               int warning, const char* drives), {
  Module.vorkaPage.showFrame({
    cells: HEAPU16.slice(cells >> 1, (cells >> 1) + cell_count),
    cursor,
    status: {text: UTF8ToString(status), warning: warning !== 0, drives: UTF8ToString(drives)},
  });
});
// clang-format on

// Each frame goes to the page, which draws the last one at its own animation
// frames; the pace holds, for the person watching.
class PageDisplay : public host::DisplaySink {
 public:
  void present(const host::ScreenFrame& frame) override {
    show_page_frame(frame.cells.data(), static_cast<int>(frame.cells.size()),
                    frame.cursor_row * host::ScreenFrame::columns + frame.cursor_column,
                    frame.status.text.c_str(), frame.status.warning ? 1 : 0,
                    frame.status.drives.c_str());
  }
  bool active() const override { return true; }
  bool fits() const override { return true; }
  void finish(bool) override {}
};

// clang-format off
EM_JS(void, page_speaker_change, (double time_ms, double frequency_hz), {
  Module.vorkaPage.speakerChange(time_ms, frequency_hz);
});
// clang-format on

// The speaker's changes go to the page's Web Audio, as they come.
class PageSpeaker : public host::SpeakerSink {
 public:
  void change(uint64_t time_us, double frequency_hz) override {
    page_speaker_change(static_cast<double>(time_us) / 1000, frequency_hz);
  }
};

struct PageHome {
  PageDisplay display;
  PageKeys keys;
  PageClock clock;
  PageReport report;
  PageSpeaker speaker;
};

}  // namespace

host::MachineHome page_home() {
  const auto home = std::make_shared<PageHome>();
  host::MachineHome connection;
  connection.display = &home->display;
  connection.keys = &home->keys;
  connection.clock = &home->clock;
  connection.report = &home->report;
  connection.speaker = &home->speaker;
  connection.owner = home;
  return connection;
}
