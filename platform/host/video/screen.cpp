// The screen services of the hosted PC: video BIOS queries, video memory and
// the hardware cursor. The text-screen library above them is shared.
#include "platform/screen.h"

#include "platform/host/machine/host_call.h"
#include "platform/host/machine/machine.h"
#include "platform/video_memory.h"

namespace {

// What drawing costs on a PC of the period, for the pace of the display.
constexpr uint64_t cell_write_us = 80;
constexpr uint64_t cursor_move_us = 40;

// The cell `index` cells from `video`, or -1 outside the adapter's memory.
int cell_number(const host::VideoAdapter& adapter, FarAddress video, uint16_t index) {
  if (video.segment != adapter.segment() || video.offset % 2 != 0) return -1;
  const int number = video.offset / 2 + index;
  return number < host::VideoAdapter::cells ? number : -1;
}

}  // namespace

int16_t video_mode() {
  const host::HostCall call;
  return static_cast<int16_t>(host::current_machine().video().mode());
}

uint16_t read_cell_at_cursor() {
  const host::HostCall call;
  return host::current_machine().video().cell_at_cursor();
}

uint16_t read_video_cell(FarAddress video, uint16_t index) {
  const host::HostCall call;
  const host::VideoAdapter& adapter = host::current_machine().video();
  const int number = cell_number(adapter, video, index);
  return number < 0 ? 0xFFFF : adapter.cell(number);  // no memory there: the bus reads high
}

void write_video_cell(FarAddress video, uint16_t index, uint16_t cell) {
  const host::HostCall call;
  host::VideoAdapter& adapter = host::current_machine().video();
  const int number = cell_number(adapter, video, index);
  if (number >= 0) adapter.set_cell(number, cell);
}

uint16_t video_memory_cell(uint16_t index) {
  const host::HostCall call;
  return host::current_machine().video().cell(index % host::VideoAdapter::cells);
}

void set_video_memory_cell(uint16_t index, uint16_t cell) {
  const host::HostCall call;
  host::Machine& machine = host::current_machine();
  machine.video().set_cell(index % host::VideoAdapter::cells, cell);
  machine.record({host::TraceEvent::Kind::cell_write, index, cell});
  machine.charge_drawing(cell_write_us);
}

void set_hardware_cursor(int16_t row, int16_t column) {
  const host::HostCall call;
  host::Machine& machine = host::current_machine();
  machine.video().set_cursor(row - 1, column - 1);
  machine.charge_drawing(cursor_move_us);
}

TextPosition hardware_cursor() {
  const host::HostCall call;
  const host::VideoAdapter& adapter = host::current_machine().video();
  return TextPosition{static_cast<int16_t>(adapter.cursor_row() + 1),
                      static_cast<int16_t>(adapter.cursor_column() + 1)};
}
