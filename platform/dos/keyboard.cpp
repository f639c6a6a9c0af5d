// DOS console input on the real PC: INT 21h functions 08h and 01h. Keys
// redirected from a file run out, and then DOS has none to give (DOSBox
// hands back the last byte again and again): the program would wait for the
// right key forever. So, as on the hosted PC, the end of key input ends the
// process with exit status 3. Nothing is written then: the last screen
// stays as it was.
#include "platform/keyboard.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/process_start.h"
#include "platform/interpreter.h"

namespace {

constexpr int16_t keys_ended_status = 3;
constexpr uint16_t standard_input = 0;

bool keys_from_file = false;

void end_if_keys_ended() {
  if (!keys_from_file) return;
  dos::Registers r;
  r.ax = 0x4406;  // input status: AL 0 at the end of a file
  r.bx = standard_input;
  if (!dos::dos_function(r) && (r.ax & 0xFF) == 0) end_process(keys_ended_status);
}

int16_t read_console(uint16_t function) {
  end_if_keys_ended();
  dos::Registers r;
  r.ax = static_cast<uint16_t>(function << 8);
  dos::dos_function(r);
  return static_cast<int16_t>(r.ax & 0xFF);
}

}  // namespace

namespace dos {

void start_key_input() { keys_from_file = !is_character_device(standard_input); }

}  // namespace dos

int16_t read_key() { return read_console(0x08); }

int16_t read_key_echo() { return read_console(0x01); }
