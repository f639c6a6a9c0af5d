// renderer-bench: the whole build in-process, its display rendered frame by
// frame as a paced run shows it, for an 80 x 25 xterm-256color (as its
// terminfo entry describes it, the status line left out), every frame
// measured; and the heap allocations the program's own code makes meanwhile.
//
//   renderer-bench CD IMAGE1 IMAGE2 IMAGE3
//
// The images must be fresh (blank) diskettes. Prints a Markdown table of the
// terminal bytes against their floor (renderer_floor.h), a blank line, two
// rows of a table of memory figures: the heap allocations made while the
// program runs, by its own code and by the hosted PC's services on its
// behalf; then `renderer_bytes=N`, the bytes of the whole run.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "heap_counter.h"
#include "platform/host/command_line/command_line.h"
#include "platform/host/terminal/terminal_description.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/host/vt/terminal_renderer.h"
#include "platform/interpreter.h"
#include "renderer_floor.h"

namespace {

// The figures of a sequence of updates.
struct Tally {
  long updates = 0;
  long changed_cells = 0;
  long glyph_bytes = 0;  // of the changed cells
  long floor_bytes = 0;  // see renderer_floor.h
  long sent_bytes = 0;
  long full_redraw_bytes = 0;  // every frame drawn from scratch

  void add(const Tally& other) {
    updates += other.updates;
    changed_cells += other.changed_cells;
    glyph_bytes += other.glyph_bytes;
    floor_bytes += other.floor_bytes;
    sent_bytes += other.sent_bytes;
    full_redraw_bytes += other.full_redraw_bytes;
  }
};

// A window opens from the first update that shows a top-left frame corner
// inside its rectangle to the update that shows its title.
struct Opening {
  const TextWindow* window;
  const char* name;
  bool begun = false, ended = false;
  Tally tally;
};

uint16_t screen_index(int row, int column) {  // from 1, as the program counts
  return static_cast<uint16_t>((row - 1) * host::VideoAdapter::columns + (column - 1));
}

bool corner_appears(const TextWindow& window, const host::ScreenImage* shown,
                    const host::ScreenImage& next) {
  const uint8_t corner =
      static_cast<uint8_t>(frame_chars[frame_top_left][window.frame_style != 0 ? 0 : 1][0]);
  for (int row = window.top; row <= window.bottom; ++row)
    for (int column = window.left; column <= window.right; ++column) {
      const uint16_t i = screen_index(row, column);
      if ((next.cells[i] & 0xFF) == corner &&
          (shown == nullptr || shown->cells[i] != next.cells[i]))
        return true;
    }
  return false;
}

bool title_shown(const TextWindow& window, const host::ScreenImage& frame) {
  for (int k = 0; window.title[k] != '\0'; ++k)
    if ((frame.cells[screen_index(window.top, window.left + 2 + k)] & 0xFF) !=
        static_cast<uint8_t>(window.title[k]))
      return false;
  return true;
}

std::string grouped(long value) {
  std::string digits = std::to_string(value), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
    text += digits[i];
  }
  return text;
}

std::string ratio(long numerator, long denominator) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                denominator == 0 ? 0.0 : double(numerator) / double(denominator));
  return text;
}

void print_row(const char* part, const Tally& t) {
  std::printf("| %-21s | %7s | %13s | %12s | %11s | %10s | %12s | %12s | %11s |\n", part,
              grouped(t.updates).c_str(), grouped(t.changed_cells).c_str(),
              grouped(t.glyph_bytes).c_str(), grouped(t.floor_bytes).c_str(),
              grouped(t.sent_bytes).c_str(), grouped(t.full_redraw_bytes).c_str(),
              ratio(t.sent_bytes, t.floor_bytes).c_str(),
              ratio(t.sent_bytes, t.changed_cells).c_str());
}

BuildState windows;  // the program's window layout, for telling the openings apart

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: renderer-bench CD IMAGE1 IMAGE2 IMAGE3\n");
    return 2;
  }
  const std::string media = std::string(argv[2]) + "," + argv[3] + "," + argv[4];
  const std::string cdrom = std::string("D=") + argv[1];
  const std::string floppy = "A=" + media;
  const char* arguments[] = {"vorka-builder", "--cdrom", cdrom.c_str(), "--floppy", floppy.c_str()};
  host::MachineOptions options;
  std::string error;
  if (!host::parse_command_line(5, arguments, &options, &error)) {
    std::fprintf(stderr, "renderer-bench: %s\n", error.c_str());
    return 2;
  }

  const std::optional<host::TerminalCapabilities> xterm =
      host::describe_terminal(host::TerminalEnvironment{"xterm-256color", "", true}, &error);
  if (!xterm) {
    std::fprintf(stderr, "renderer-bench: %s\n", error.c_str());
    return 2;
  }
  constexpr int rows = 25;
  host::TerminalRenderer terminal(host::Adapter::colour, *xterm);
  terminal.set_terminal_size(rows, 80);

  std::vector<Opening> openings;
  Tally whole;
  std::optional<host::ScreenImage> shown;
  bench::RendererFloor floor(host::Adapter::colour, rows, *xterm);
  bool under_floor = false;

  host::MachineIo io;
  io.scripted = true;
  io.keys = "da \x1b[1;5S \x1b[1;5S  ";
  io.display_sink = [&](std::string_view) {
    // Counting is off while the benchmark itself measures a frame.
    const bool was_counting = heap_counter::counting();
    heap_counter::set_counting(false);
    host::Machine& machine = host::current_machine();
    host::ScreenImage next;
    next.cells = machine.video().all_cells();
    next.cursor_row = machine.video().cursor_row();
    next.cursor_column = machine.video().cursor_column();
    const bench::FloorBytes least = floor.update(next, machine.status_line());
    Tally update;
    update.updates = 1;
    update.changed_cells = least.changed_cells;
    update.glyph_bytes = least.glyphs;
    update.floor_bytes = least.total();
    update.sent_bytes = static_cast<long>(terminal.update(next, machine.status_line()).size());
    if (update.sent_bytes < update.floor_bytes) {
      std::fprintf(stderr, "renderer-bench: update %ld sent %ld bytes, under its floor of %ld\n",
                   whole.updates + 1, update.sent_bytes, update.floor_bytes);
      under_floor = true;
    }

    host::TerminalRenderer fresh(host::Adapter::colour, *xterm);
    fresh.set_terminal_size(rows, 80);
    fresh.invalidate();
    update.full_redraw_bytes = static_cast<long>(fresh.update(next, machine.status_line()).size());

    for (Opening& opening : openings) {
      if (opening.ended) continue;
      if (!opening.begun)
        opening.begun = corner_appears(*opening.window, shown ? &*shown : nullptr, next);
      if (!opening.begun) break;
      opening.tally.add(update);
      opening.ended = title_shown(*opening.window, next);
      break;
    }
    whole.add(update);
    shown = next;
    heap_counter::set_counting(was_counting);
  };

  std::unique_ptr<host::Machine> machine = host::start_machine(options, io, &error);
  if (!machine) {
    std::fprintf(stderr, "renderer-bench: %s\n", error.c_str());
    return 2;
  }
  define_windows(&windows);
  openings = {{&windows.title_window, "title window opens", false, false, {}},
              {&windows.drive_window, "Drive Locations opens", false, false, {}},
              {&windows.status_window, "Status opens", false, false, {}}};

  // The counter must see an allocation made outside the machine.
  heap_counter::set_counting(true);
  ::operator delete(::operator new(1));  // a call, which no optimiser may leave out
  if (heap_counter::counts().program != 1) {
    std::fprintf(stderr, "renderer-bench: the allocation counter does not count\n");
    return 1;
  }
  heap_counter::reset();

  int status = -1;
  try {
    end_process(program_entry());
  } catch (const host::ProcessExit& exit) {
    status = exit.status;
  }
  heap_counter::set_counting(false);
  if (status != 0) {
    std::fprintf(stderr, "renderer-bench: the build ended with status %d\n", status);
    return 1;
  }
  if (under_floor) return 1;

  std::printf("| %-21s | %7s | %13s | %12s | %11s | %10s | %12s | %12s | %11s |\n",
              "terminal bytes", "updates", "changed cells", "their glyphs", "floor bytes",
              "sent bytes", "full redraws", "sent / floor", "sent / cell");
  std::printf(
      "|-----------------------|--------:|--------------:|-------------:|------------:|"
      "-----------:|-------------:|-------------:|------------:|\n");
  for (const Opening& opening : openings) print_row(opening.name, opening.tally);
  print_row("whole run", whole);
  std::printf("\n");
  std::printf("| %-33s | %9s |\n", "heap allocs by the program's code",
              grouped(heap_counter::counts().program).c_str());
  std::printf("| %-33s | %9s |\n", "heap allocs by the PC's services",
              grouped(heap_counter::counts().machine).c_str());
  std::printf("renderer_bytes=%ld\n", whole.sent_bytes);
  return 0;
}
