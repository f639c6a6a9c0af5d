// RUNDUMP.COM FILE PROGRAM [TAIL], for the DOSBox test: runs PROGRAM with the
// command tail TAIL (standard handles, drive and directories shared) and
// writes to FILE what the screen showed right before and right after it, then its return
// code. Each of the two snapshots: the 2,000 cells of display page 0 (4,000
// bytes, character then attribute), the video mode, the cursor row and
// column (from 0) and the current drive (1 for A:). Then the return code of
// INT 21h 4Dh, low byte first (FFFFh when the program could not start).
#include "platform/dos/program_start.h"
#include "tests/dos/dos_file.h"

namespace {

constexpr uint16_t snapshot_bytes = 4004;

void take_snapshot(uint8_t (&snapshot)[snapshot_bytes]) {
  dos::Registers r;
  r.ax = 0x0F00;
  dos::interrupt<0x10>(r);
  const uint8_t mode = static_cast<uint8_t>(r.ax & 0x7F);
  const uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
  for (uint16_t i = 0; i < 4000; ++i) snapshot[i] = dos::far_read_byte(segment, i);
  snapshot[4000] = mode;
  r = dos::Registers{};
  r.ax = 0x0300;
  dos::interrupt<0x10>(r);
  snapshot[4001] = static_cast<uint8_t>(r.dx >> 8);
  snapshot[4002] = static_cast<uint8_t>(r.dx & 0xFF);
  r = dos::Registers{};
  r.ax = 0x1900;
  dos::dos_function(r);
  snapshot[4003] = static_cast<uint8_t>((r.ax & 0xFF) + 1);
}

// The next word of `text` from `at`, cut in place; nullptr when none.
char* next_word(char*& at) {
  while (*at == ' ') ++at;
  if (*at == '\0') return nullptr;
  char* word = at;
  while (*at != '\0' && *at != ' ') ++at;
  if (*at != '\0') *at++ = '\0';
  return word;
}

uint8_t before[snapshot_bytes];
uint8_t after[snapshot_bytes];

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  char tail[128];
  dos::read_command_tail(tail);
  char* at = tail;
  const char* file = next_word(at);
  const char* program = next_word(at);
  if (file == nullptr || program == nullptr) dos::exit_process(2);

  // The rest of the tail, from the space before it, for the program.
  dos::CommandTail program_tail = {0, {}};
  if (*at != '\0') program_tail.text[program_tail.length++] = ' ';
  while (*at != '\0') program_tail.text[program_tail.length++] = *at++;
  program_tail.text[program_tail.length] = '\r';

  take_snapshot(before);
  const int32_t result = dos::start_program(program, program_tail);
  take_snapshot(after);

  const int32_t handle = dos_test::create_file(file);
  if (handle < 0) dos::exit_process(1);
  const uint16_t return_code = result < 0 ? 0xFFFF : static_cast<uint16_t>(result);
  dos_test::write_file(static_cast<uint16_t>(handle), before, snapshot_bytes);
  dos_test::write_file(static_cast<uint16_t>(handle), after, snapshot_bytes);
  dos_test::write_file(static_cast<uint16_t>(handle), &return_code, 2);
  dos_test::close_file(static_cast<uint16_t>(handle));
  dos::exit_process(0);
}
