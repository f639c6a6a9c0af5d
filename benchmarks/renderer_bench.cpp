// renderer-bench: the whole build in-process, its display rendered as for an
// 80 x 26 terminal, every frame measured; and the heap allocations the
// program's own code makes meanwhile.
//
//   renderer-bench CD IMAGE1 IMAGE2 IMAGE3
//
// The images must be fresh (blank) diskettes. Prints a Markdown table of the
// terminal bytes, a blank line, then two rows of a table of memory figures:
// the heap allocations made while the program runs, by its own code and by
// the hosted PC's services on its behalf.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/build_run.h"
#include "platform/host/video/cp437.h"
#include "heap_counter.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/host/terminal/terminal_renderer.h"
#include "platform/interpreter.h"

namespace {

constexpr int columns = host::VideoAdapter::columns;
constexpr int screen_cells = host::VideoAdapter::cells;
constexpr int terminal_cells = screen_cells + columns;  // the status line is row 25
constexpr int status_look = 256;

// What an 80 x 26 terminal shows, cell by cell: the glyph and the look (the
// attribute, or the status line's own look).
struct Frame {
  std::array<std::string, terminal_cells> glyphs;
  std::array<int, terminal_cells> looks{};
  std::array<uint16_t, screen_cells> cells{};  // the video memory it came from
  int cursor_row = 0, cursor_column = 0;
};

Frame frame_of(host::Machine& machine) {
  Frame frame;
  frame.cells = machine.video().all_cells();
  for (int i = 0; i < screen_cells; ++i) {
    frame.glyphs[i] = cp437_glyph(static_cast<uint8_t>(frame.cells[i] & 0xFF));
    frame.looks[i] = frame.cells[i] >> 8;
  }
  // The status line as the renderer draws it: 80 characters, padded.
  const std::string line = machine.status_line();
  int column = 0;
  for (size_t at = 0; at < line.size() && column < columns; ++column) {
    size_t end = at + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    const auto first = static_cast<unsigned char>(line[at]);
    frame.glyphs[screen_cells + column] = first < 0x20 || first == 0x7F ? " " : line.substr(at, end - at);
    at = end;
  }
  for (; column < columns; ++column) frame.glyphs[screen_cells + column] = " ";
  for (int i = screen_cells; i < terminal_cells; ++i) frame.looks[i] = status_look;
  frame.cursor_row = machine.video().cursor_row();
  frame.cursor_column = machine.video().cursor_column();
  return frame;
}

// The figures of a sequence of updates.
struct Tally {
  long updates = 0;
  long changed_cells = 0;
  long glyph_bytes = 0;    // of the changed cells
  long minimum_bytes = 0;  // glyphs, moves and looks; see least_change()
  long sent_bytes = 0;
  long full_redraw_bytes = 0;  // every frame drawn from scratch

  void add(const Tally& other) {
    updates += other.updates;
    changed_cells += other.changed_cells;
    glyph_bytes += other.glyph_bytes;
    minimum_bytes += other.minimum_bytes;
    sent_bytes += other.sent_bytes;
    full_redraw_bytes += other.full_redraw_bytes;
  }
};

host::CellStyle style_of(int look) {
  return look == status_look ? host::status_line_style()
                             : host::cell_style(host::Adapter::colour, static_cast<uint8_t>(look));
}

long sgr_bytes(const std::optional<int>& from, int to) {
  return static_cast<long>(
      host::style_change(from ? std::optional(style_of(*from)) : std::nullopt, style_of(to)).size());
}

long cup_bytes(int row, int column) {  // ESC [ row ; column H, a parameter of 1 left out
  auto digits = [](int value) { return static_cast<long>(std::to_string(value).size()); };
  return 3 + (row > 0 ? digits(row + 1) : 0) + (column > 0 ? 1 + digits(column + 1) : 0);
}

// The least a terminal must be sent to go from `shown` (nullptr: contents
// unknown) to `next`:
// - the glyph of every cell whose glyph or look differs;
// - for every run of such cells along a row, a move to its first cell: the
//   shortest CUP, or writing over the unchanged cells since the previous run
//   on the row when their glyphs are fewer bytes;
// - every look of the changed cells once, set by the shortest SGR from
//   another look of this update or of the last one that drew cells
//   (`*drawn_looks`, which this update's looks replace); one look of that
//   update costs nothing, as the terminal may still be in it;
// - a CUP to the hardware cursor when it moved or cells were written.
// The synchronized-output brackets around each update are not counted.
Tally least_change(const Frame* shown, const Frame& next, std::vector<int>* drawn_looks) {
  Tally tally;
  const std::vector<int>& looks_before = *drawn_looks;
  std::vector<int> looks_now;
  int previous_end = -1;  // of the last run, as a cell index
  for (int i = 0; i < terminal_cells; ++i) {
    if (shown != nullptr && shown->glyphs[i] == next.glyphs[i] && shown->looks[i] == next.looks[i])
      continue;
    ++tally.changed_cells;
    tally.glyph_bytes += static_cast<long>(next.glyphs[i].size());
    if (std::find(looks_now.begin(), looks_now.end(), next.looks[i]) == looks_now.end())
      looks_now.push_back(next.looks[i]);
    if (i != previous_end) {
      long move = cup_bytes(i / columns, i % columns);
      if (previous_end > 0 && (previous_end - 1) / columns == i / columns) {
        long gap = 0;
        for (int g = previous_end; g < i; ++g) gap += static_cast<long>(next.glyphs[g].size());
        move = std::min(move, gap);
      }
      tally.minimum_bytes += move;
    }
    previous_end = i + 1;
  }
  long free_look = 0;
  for (int look : looks_now) {
    long bytes = sgr_bytes(std::nullopt, look);
    for (const std::vector<int>* others : {&std::as_const(looks_now), &looks_before})
      for (int other : *others)
        if (other != look) bytes = std::min(bytes, sgr_bytes(other, look));
    tally.minimum_bytes += bytes;
    if (std::find(looks_before.begin(), looks_before.end(), look) != looks_before.end())
      free_look = std::max(free_look, bytes);
  }
  tally.minimum_bytes -= free_look;
  if (tally.changed_cells > 0 || shown == nullptr || shown->cursor_row != next.cursor_row ||
      shown->cursor_column != next.cursor_column)
    tally.minimum_bytes += cup_bytes(next.cursor_row, next.cursor_column);
  tally.minimum_bytes += tally.glyph_bytes;
  if (!looks_now.empty()) *drawn_looks = looks_now;
  return tally;
}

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

bool corner_appears(const TextWindow& window, const Frame* shown, const Frame& next) {
  const uint8_t corner = static_cast<uint8_t>(frame_chars[frame_top_left][window.frame_style != 0 ? 0 : 1][0]);
  for (int row = window.top; row <= window.bottom; ++row)
    for (int column = window.left; column <= window.right; ++column) {
      const uint16_t i = screen_index(row, column);
      if ((next.cells[i] & 0xFF) == corner && (shown == nullptr || shown->cells[i] != next.cells[i]))
        return true;
    }
  return false;
}

bool title_shown(const TextWindow& window, const Frame& frame) {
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
  std::snprintf(text, sizeof text, "%.2f", denominator == 0 ? 0.0 : double(numerator) / double(denominator));
  return text;
}

void print_row(const char* part, const Tally& t) {
  std::printf("| %-21s | %7s | %13s | %12s | %13s | %10s | %12s | %10s | %11s |\n", part,
              grouped(t.updates).c_str(), grouped(t.changed_cells).c_str(),
              grouped(t.glyph_bytes).c_str(), grouped(t.minimum_bytes).c_str(),
              grouped(t.sent_bytes).c_str(), grouped(t.full_redraw_bytes).c_str(),
              ratio(t.sent_bytes, t.minimum_bytes).c_str(), ratio(t.sent_bytes, t.changed_cells).c_str());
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
  if (!host::parse_machine_options(5, arguments, &options, &error)) {
    std::fprintf(stderr, "renderer-bench: %s\n", error.c_str());
    return 2;
  }

  std::vector<Opening> openings;
  Tally whole;
  std::optional<Frame> shown;
  std::vector<int> drawn_looks;

  host::MachineIo io;
  io.scripted = true;
  io.keys = "da \x1b[1;5S \x1b[1;5S  ";
  io.display_sink = [&](std::string_view bytes) {
    // Counting is off while the benchmark itself measures a frame.
    const bool was_counting = heap_counter::counting();
    heap_counter::set_counting(false);
    host::Machine& machine = host::current_machine();
    Frame next = frame_of(machine);
    Tally update = least_change(shown ? &*shown : nullptr, next, &drawn_looks);
    update.updates = 1;
    update.sent_bytes = static_cast<long>(bytes.size());

    host::ScreenImage image;
    image.cells = next.cells;
    image.cursor_row = next.cursor_row;
    image.cursor_column = next.cursor_column;
    host::TerminalRenderer fresh(host::Adapter::colour);
    fresh.set_terminal_size(26, 80);
    fresh.invalidate();
    update.full_redraw_bytes = static_cast<long>(fresh.update(image, machine.status_line()).size());

    for (Opening& opening : openings) {
      if (opening.ended) continue;
      if (!opening.begun) opening.begun = corner_appears(*opening.window, shown ? &*shown : nullptr, next);
      if (!opening.begun) break;
      opening.tally.add(update);
      opening.ended = title_shown(*opening.window, next);
      break;
    }
    whole.add(update);
    shown = std::move(next);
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

  std::printf("| %-21s | %7s | %13s | %12s | %13s | %10s | %12s | %10s | %11s |\n",
              "terminal bytes", "updates", "changed cells", "their glyphs", "minimum bytes",
              "sent bytes", "full redraws", "sent / min", "sent / cell");
  std::printf("|-----------------------|--------:|--------------:|-------------:|--------------:|"
              "-----------:|-------------:|-----------:|------------:|\n");
  for (const Opening& opening : openings) print_row(opening.name, opening.tally);
  print_row("whole run", whole);
  std::printf("\n");
  std::printf("| %-33s | %9s |\n", "heap allocs by the program's code", grouped(heap_counter::counts().program).c_str());
  std::printf("| %-33s | %9s |\n", "heap allocs by the PC's services", grouped(heap_counter::counts().machine).c_str());
  return 0;
}
