#include "platform/dos/program_start.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/dos_errors.h"
#include "platform/error_numbers.h"

extern "C" uint16_t dos_load_and_execute(const char* file, const void* parameter_block);

namespace dos {

namespace {

constexpr uint16_t directory_attribute = 0x10;

// What function 4Bh subfunction 00h is given, besides the file.
struct [[gnu::packed]] ParameterBlock {
  uint16_t environment;  // 0: DOS copies the program's own
  uint16_t tail_offset;
  uint16_t tail_segment;
  uint16_t fcb1_offset;
  uint16_t fcb1_segment;
  uint16_t fcb2_offset;
  uint16_t fcb2_segment;
};

// The two file control blocks of the new program's PSP: no drive, no name.
struct BlankFcb {
  uint8_t drive;
  char name[11];
  uint8_t rest[4];
};

const BlankFcb blank_fcb = {0, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, {}};

}  // namespace

int32_t start_program(const char* file, const CommandTail& tail) {
  Registers r;
  r.ax = 0x4300;  // get file attributes: the file must exist
  r.dx = offset_of(file);
  if (dos_function(r)) return fail_with(r.ax);
  if ((r.cx & directory_attribute) != 0) {
    error_number = EACCES;
    return -1;
  }

  const uint16_t segment = program_segment();
  const ParameterBlock block = {0,       offset_of(&tail),      segment, offset_of(&blank_fcb),
                                segment, offset_of(&blank_fcb), segment};
  const uint16_t error = dos_load_and_execute(file, &block);
  if (error != 0) return fail_with(error);

  r = Registers{};
  r.ax = 0x4D00;  // get return code
  dos_function(r);
  return r.ax;
}

}  // namespace dos
