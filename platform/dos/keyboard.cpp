// DOS console input on the real PC: INT 21h functions 08h and 01h. Keys
// redirected from a file run out, and then DOS has none to give (DOSBox
// hands back the last byte again and again): the program would wait for the
// right key forever. So, as on the hosted PC, the end of key input ends the
// process with exit status 3. Nothing is written then: the last screen
// stays as it was. A character device other than the console is read byte
// by byte (function 3Fh), where a read that gives nothing is the end: NUL
// never gives a key (DOSBox's hands out zero bytes forever), nor does an
// AUX port with nothing behind it.
#include "platform/keyboard.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/process_start.h"
#include "platform/interpreter.h"

namespace {

constexpr int16_t keys_ended_status = 3;
constexpr uint16_t standard_input = 0;

// Device information bits of function 44h subfunction 00h.
constexpr uint16_t console_input_device = 0x01;
constexpr uint16_t nul_device = 0x04;
constexpr uint16_t character_device = 0x80;

enum class KeySource { console, file, device, nul };

KeySource key_source = KeySource::console;

void end_if_keys_ended() {
  if (key_source != KeySource::file) return;
  dos::Registers r;
  r.ax = 0x4406;  // input status: AL 0 at the end of a file
  r.bx = standard_input;
  if (!dos::dos_function(r) && (r.ax & 0xFF) == 0) end_process(keys_ended_status);
}

int16_t read_device(bool echo) {
  if (key_source == KeySource::nul) end_process(keys_ended_status);
  uint8_t key = 0;
  dos::Registers r;
  r.ax = 0x3F00;
  r.bx = standard_input;
  r.cx = 1;
  r.dx = dos::offset_of(&key);
  if (dos::dos_function(r) || r.ax == 0) end_process(keys_ended_status);
  if (echo) {
    r = dos::Registers{};
    r.ax = 0x0200;  // what function 01h would have echoed
    r.dx = key;
    dos::dos_function(r);
  }
  return key;
}

int16_t read_console(uint16_t function) {
  if (key_source == KeySource::device || key_source == KeySource::nul)
    return read_device(function == 0x01);
  end_if_keys_ended();
  dos::Registers r;
  r.ax = static_cast<uint16_t>(function << 8);
  dos::dos_function(r);
  return static_cast<int16_t>(r.ax & 0xFF);
}

}  // namespace

namespace dos {

void start_key_input() {
  Registers r;
  r.ax = 0x4400;
  r.bx = standard_input;
  if (dos_function(r) || (r.dx & character_device) == 0)
    key_source = KeySource::file;
  else if ((r.dx & console_input_device) != 0)
    key_source = KeySource::console;
  else
    key_source = (r.dx & nul_device) != 0 ? KeySource::nul : KeySource::device;
}

}  // namespace dos

int16_t read_key() { return read_console(0x08); }

int16_t read_key_echo() { return read_console(0x01); }
