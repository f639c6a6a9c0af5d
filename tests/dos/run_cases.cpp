// CASES.COM CASES LOG PROGRAM, for the DOSBox test: runs PROGRAM once for
// each line of the file CASES, with the line as its command tail, and
// appends to LOG one line for each run: its return code (exit code low,
// termination type high), then "kept" when the current drive, the current
// directories of drives A: to E:, DOS's verify flag and the largest free
// memory block are the same after the run as before, or "changed" and what
// is not. A line
// "KB|TAIL" leaves PROGRAM only KB kilobytes of memory.
#include "platform/dos/program_start.h"
#include "tests/dos/dos_file.h"

namespace {

constexpr uint16_t cases_bytes = 8192;
constexpr uint8_t last_drive = 5;  // E:

char cases[cases_bytes + 1];

// What a well-behaved program leaves as it found it.
struct CallerState {
  uint8_t drive;
  char directories[last_drive][65];
  uint8_t verify;
  uint16_t largest_block;  // paragraphs
};

uint16_t largest_block() {
  dos::Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  dos::dos_function(r);
  return r.bx;
}

void take_state(CallerState& state) {
  dos::Registers r;
  r.ax = 0x1900;
  dos::dos_function(r);
  state.drive = static_cast<uint8_t>(r.ax & 0xFF);
  for (uint8_t drive = 1; drive <= last_drive; ++drive) {
    r = dos::Registers{};
    r.ax = 0x4700;
    r.dx = drive;
    r.si = dos::offset_of(state.directories[drive - 1]);
    if (dos::dos_function(r)) state.directories[drive - 1][0] = '\0';
  }
  r = dos::Registers{};
  r.ax = 0x5400;
  dos::dos_function(r);
  state.verify = static_cast<uint8_t>(r.ax & 0xFF);
  state.largest_block = largest_block();
}

bool same_text(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b)
    if (*a == '\0') return true;
  return false;
}

uint16_t length_of(const char* text) {
  uint16_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void append(char* line, const char* text) {
  uint16_t at = length_of(line);
  while (*text != '\0') line[at++] = *text++;
  line[at] = '\0';
}

void append_number(char* line, uint16_t value) {
  char digits[6];
  int16_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  char text[6];
  for (int16_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  append(line, text);
}

// A block that leaves only `kilobytes` of the largest for the program; 0 for none.
uint16_t leave_only(uint16_t kilobytes) {
  const uint16_t keep = static_cast<uint16_t>(kilobytes * 64);
  const uint16_t largest = largest_block();
  if (largest <= keep + 1) return 0;
  dos::Registers r;
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>(largest - keep - 1);  // its own header takes one paragraph
  if (dos::dos_function(r)) return 0;
  return r.ax;
}

void run_case(char* text, uint16_t log, const char* program) {
  uint16_t kilobytes = 0;
  char* bar = text;
  while (*bar >= '0' && *bar <= '9') ++bar;
  if (*bar == '|') {
    for (char* p = text; p < bar; ++p)
      kilobytes = static_cast<uint16_t>(kilobytes * 10 + (*p - '0'));
    text = bar + 1;
  }
  dos::CommandTail tail = {0, {}};
  tail.text[tail.length++] = ' ';
  while (*text != '\0' && tail.length < 126) tail.text[tail.length++] = *text++;
  tail.text[tail.length] = '\r';

  const uint16_t held = kilobytes > 0 ? leave_only(kilobytes) : 0;
  CallerState before;
  take_state(before);
  const int32_t result = dos::start_program(program, tail);
  CallerState after;
  take_state(after);
  if (held != 0) dos::free_memory(held);

  char line[96] = "";
  append_number(line, result < 0 ? 0xFFFF : static_cast<uint16_t>(result));
  char changes[48] = "";
  if (after.drive != before.drive) append(changes, " drive");
  for (uint8_t d = 0; d < last_drive; ++d)
    if (!same_text(after.directories[d], before.directories[d])) append(changes, " directory");
  if (after.verify != before.verify) append(changes, " verify");
  if (after.largest_block != before.largest_block) append(changes, " memory");
  append(line, changes[0] == '\0' ? " kept" : " changed");
  append(line, changes);
  append(line, "\r\n");
  dos_test::write_file(log, line, length_of(line));
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  char tail[128];
  dos::read_command_tail(tail);
  char* words[3];
  char* at = tail;
  for (char*& word : words) {
    while (*at == ' ') ++at;
    word = at;
    while (*at != '\0' && *at != ' ') ++at;
    if (*at != '\0') *at++ = '\0';
    if (*word == '\0') dos::exit_process(2);
  }

  dos::Registers r;
  r.ax = 0x3D00;
  r.dx = dos::offset_of(words[0]);
  if (dos::dos_function(r)) dos::exit_process(1);
  const uint16_t file = r.ax;
  r = dos::Registers{};
  r.ax = 0x3F00;
  r.bx = file;
  r.cx = cases_bytes;
  r.dx = dos::offset_of(cases);
  dos::dos_function(r);
  cases[r.ax] = '\0';
  dos_test::close_file(file);

  const int32_t log = dos_test::create_file(words[1]);
  if (log < 0) dos::exit_process(1);
  for (char* line = cases; *line != '\0';) {
    char* end = line;
    while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
    const char kept = *end;
    *end = '\0';
    if (*line != '\0') run_case(line, static_cast<uint16_t>(log), words[2]);
    line = kept == '\0' ? end : end + 1;
  }
  dos_test::close_file(static_cast<uint16_t>(log));
  dos::exit_process(0);
}
