// vorka-builder in a web page: waits for the page to give it its media,
// starts the hosted PC over them and runs the program until it ends. The
// page is the machine's terminal: keys come from it, the display's bytes on
// descriptor 1 are dropped (the page draws video memory itself); the report
// goes to the page.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_run.h"
#include "platform/host/machine/machine.h"
#include "platform/host/web/page_machine.h"
#include "platform/interpreter.h"

namespace {

std::unique_ptr<host::Machine> the_machine;

EM_JS(void, make_page_devices, (), {
  const page = Module.vorkaPage;
  const device = (path, number, ops) => {
    const id = FS.makedev(64, number);
    TTY.register(id, Object.assign({get_char: () => undefined, put_char: () => {}, flush: () => {}}, ops));
    FS.mkdev(path, id);
  };
  device('/dev/vorka-display', 1, {});
});

EM_JS(void, report_to_page, (const char* bytes, int length), {
  for (let i = 0; i < length; ++i) Module.vorkaPage.reportByte(HEAPU8[bytes + i]);
});

// The report, shown by the page when the run ends.
class PageReport : public host::ByteSink {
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
    while (got < size && page_keys_waiting()) bytes[got++] = static_cast<uint8_t>(take_page_key_byte());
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

// The machine's command line, one argument a line, once the page has media;
// returns its length in bytes, which is at least `size` when it did not fit.
EM_ASYNC_JS(int, wait_for_page_start, (char* lines, int size), {
  const text = await Module.vorkaPage.waitForStart();
  stringToUTF8(text, lines, size);
  return lengthBytesUTF8(text);
});

EM_JS(void, tell_page_refused, (const char* message), {
  Module.vorkaPage.refused(UTF8ToString(message));
});

EM_JS(void, tell_page_exit, (int status), { Module.vorkaPage.exited(status); });

bool attach(const char* device, int fd) {
  const int opened = open(device, O_RDWR);
  if (opened < 0) return false;
  const bool attached = dup2(opened, fd) == fd;
  close(opened);
  return attached;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

int run(std::string* error) {
  static char text[65536];
  if (wait_for_page_start(text, sizeof text) >= static_cast<int>(sizeof text)) {
    *error = "too many media for one command line";
    return host::exit_bad_options;
  }
  const std::vector<std::string> arguments = lines_of(text);
  std::vector<const char*> argv{"vorka-builder"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  host::MachineOptions options;
  if (!host::parse_machine_options(static_cast<int>(argv.size()), argv.data(), &options, error))
    return host::exit_bad_options;
  try {
    static PageReport report;
    static PageClock clock;
    static PageKeys keys;
    host::MachineIo io;
    io.key_source = &keys;
    io.report = &report;
    io.clock = &clock;
    the_machine = host::Machine::start(options, io, error);
    if (!the_machine) return host::exit_bad_options;
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    return exit.status;
  }
}

}  // namespace

host::Machine* page_machine() { return the_machine.get(); }

int main() {
  make_page_devices();
  if (!attach("/dev/vorka-display", STDOUT_FILENO)) {
    tell_page_refused("the page's devices are missing");
    return host::exit_bad_options;
  }
  // Media the machine cannot use leave it unstarted: the page says why and
  // offers the choice again.
  for (;;) {
    std::string error;
    const int status = run(&error);
    if (page_machine() != nullptr) {
      tell_page_exit(status);
      return status;
    }
    tell_page_refused(error.c_str());
  }
}
