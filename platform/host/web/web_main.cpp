// vorka-builder in a web page: waits for the page to give it its media,
// starts the hosted PC over them, in the page's home, and runs the program
// until it ends; then waits for the page to start it again ("Start over").
#include <emscripten.h>

#include <string>
#include <vector>

#include "builder/build_run.h"
#include "platform/host/machine/machine.h"
#include "platform/host/web/page_home.h"
#include "platform/host/web/page_machine.h"
#include "platform/interpreter.h"

namespace {

std::unique_ptr<host::Machine> the_machine;

// The bodies are JavaScript, which a C++ layout would break (`=>`, `===`).
// clang-format off
// The page's choices, one a line, once it has media (its CD's path, each
// diskette's, the pace: `MachineLink.start`); returns their length in bytes,
// which is at least `size` when they did not fit.
EM_ASYNC_JS(int, wait_for_page_start, (char* lines, int size), {
  const text = await Module.vorkaPage.waitForStart();
  stringToUTF8(text, lines, size);
  return lengthBytesUTF8(text);
});

EM_JS(void, tell_page_refused, (const char* message), {
  Module.vorkaPage.refused(UTF8ToString(message));
});

EM_JS(void, tell_page_exit, (int status), { Module.vorkaPage.exited(status); });
// clang-format on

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

// The machine's options from the page's choices: "cd PATH", "diskette PATH"
// (each a medium of drive A:, in order) and "pace on|off", one a line. The
// paths are the page's own, taken whole: no suffix or comma of a list.
host::MachineOptions options_of(const std::vector<std::string>& choices) {
  host::MachineOptions options;
  host::DriveOption cd{host::DriveOptionKind::cdrom, 'D', "", {}};
  host::DriveOption diskettes{host::DriveOptionKind::floppy, 'A', "", {}};
  for (const std::string& choice : choices) {
    const size_t space = choice.find(' ');
    const std::string name = choice.substr(0, space);
    const std::string value = space == std::string::npos ? "" : choice.substr(space + 1);
    if (name == "cd") cd.value = value;
    if (name == "pace") options.pace = value != "off";
    if (name != "diskette") continue;
    diskettes.value += (diskettes.media.empty() ? "" : ",") + value;
    diskettes.media.push_back({value});
  }
  options.drives = {cd, diskettes};
  return options;
}

int run(std::string* error) {
  static char text[65536];
  if (wait_for_page_start(text, sizeof text) >= static_cast<int>(sizeof text)) {
    *error = "too many media for one start";
    return host::exit_bad_options;
  }
  const host::MachineOptions options = options_of(lines_of(text));
  try {
    the_machine = host::Machine::start(options, page_home(), error);
    if (!the_machine) return host::exit_bad_options;
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    return exit.status;
  }
}

}  // namespace

host::Machine* page_machine() { return the_machine.get(); }

// The page starts over: the machine of the run that ended, kept until now
// so that its last screen and its report stay readable, is put away before
// the page clears its media. Called only while main waits for a start.
extern "C" EMSCRIPTEN_KEEPALIVE void vorka_discard_machine() { the_machine.reset(); }

int main() {
  // Media the machine cannot use leave it unstarted: the page says why and
  // offers the choice again. A run that ended waits for the next start.
  for (;;) {
    std::string error;
    const int status = run(&error);
    if (page_machine() != nullptr)
      tell_page_exit(status);
    else
      tell_page_refused(error.c_str());
  }
}
