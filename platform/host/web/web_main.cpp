// vorka-builder in a web page: waits for the page to give it its media,
// starts the hosted PC over them and runs the program until it ends. The
// page is the machine's terminal: keys come from it on descriptor 0, the
// display's bytes on descriptor 1 are dropped (the page draws video memory
// itself), and standard error is the page's report.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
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
  device('/dev/vorka-keys', 0, {get_char: () => page.takeKeyByte()});
  device('/dev/vorka-display', 1, {});
  device('/dev/vorka-report', 2, {put_char: (tty, byte) => page.reportByte(byte)});
});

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
    the_machine = host::Machine::start(options, host::MachineIo{}, error);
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
  if (!attach("/dev/vorka-keys", STDIN_FILENO) || !attach("/dev/vorka-display", STDOUT_FILENO) ||
      !attach("/dev/vorka-report", STDERR_FILENO)) {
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
