// The screen services of the real PC: the video BIOS (INT 10h), the text-mode
// video memory and the hardware cursor. The text-screen library above them is
// shared with the hosted PC.
#include "platform/screen.h"

#include "platform/dos/dos_call.h"
#include "platform/video_memory.h"

namespace {

constexpr uint16_t colour_segment = 0xB800;
constexpr uint16_t monochrome_segment = 0xB000;
constexpr int16_t monochrome_mode = 7;

// The program never sets the mode, so the segment of page 0 is found once.
uint16_t page_segment() {
  static uint16_t segment = 0;
  if (segment == 0) segment = video_mode() == monochrome_mode ? monochrome_segment : colour_segment;
  return segment;
}

uint16_t cell_offset(uint16_t index) { return static_cast<uint16_t>(index % screen_cells * 2); }

}  // namespace

int16_t video_mode() {
  dos::Registers r;
  r.ax = 0x0F00;
  dos::interrupt<0x10>(r);
  return static_cast<int16_t>(r.ax & 0x7F);  // bit 7 only says the screen was not cleared
}

uint16_t read_cell_at_cursor() {
  dos::Registers r;
  r.ax = 0x0800;
  r.bx = 0;  // page 0
  dos::interrupt<0x10>(r);
  return r.ax;
}

uint16_t read_video_cell(FarAddress video, uint16_t index) {
  return dos::far_read_word(video.segment, static_cast<uint16_t>(video.offset + index * 2));
}

void write_video_cell(FarAddress video, uint16_t index, uint16_t cell) {
  dos::far_write_word(video.segment, static_cast<uint16_t>(video.offset + index * 2), cell);
}

uint16_t video_memory_cell(uint16_t index) {
  return dos::far_read_word(page_segment(), cell_offset(index));
}

void set_video_memory_cell(uint16_t index, uint16_t cell) {
  dos::far_write_word(page_segment(), cell_offset(index), cell);
}

void set_hardware_cursor(int16_t row, int16_t column) {
  dos::Registers r;
  r.ax = 0x0200;
  r.bx = 0;
  r.dx = static_cast<uint16_t>((row - 1) << 8 | (column - 1));
  dos::interrupt<0x10>(r);
}

TextPosition hardware_cursor() {
  dos::Registers r;
  r.ax = 0x0300;
  r.bx = 0;
  dos::interrupt<0x10>(r);
  return TextPosition{static_cast<int16_t>((r.dx >> 8) + 1),
                      static_cast<int16_t>((r.dx & 0xFF) + 1)};
}
