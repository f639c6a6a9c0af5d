// VERIFY.COM, for the DOSBox test: the compare behind COPY /V, on pairs of
// files in C:\VERIFY that the test wrote, through buffers of two sizes: one
// of 1 KB, whose halves take many rounds, and all the memory there is. For
// each pair one line on standard output: "FIRST SECOND PARAGRAPHS: RESULT",
// the result 0 for the same bytes, 65535 for different ones.
#include "platform/dos/dos_call.h"
#include "platform/dos/process_start.h"
#include "platform/dos/vorkacmd/copy_buffer.h"
#include "platform/dos/vorkacmd/dos_files.h"
#include "platform/dos/vorkacmd/file_copy.h"
#include "platform/format.h"
#include "platform/interpreter.h"

namespace {

struct Pair {
  const char* first;
  const char* second;
};

// The files are named for what they hold: BASE is 70,000 bytes, COPY the
// same, LAST differs in its last byte, PIECE in byte 65,100 (past the first
// 0FE00h-byte piece), SHORT lacks the last byte, EMPTY and NONE are empty.
constexpr Pair pairs[] = {
    {"BASE", "COPY"},  {"BASE", "LAST"},  {"BASE", "PIECE"}, {"BASE", "SHORT"},
    {"SHORT", "BASE"}, {"EMPTY", "NONE"}, {"EMPTY", "BASE"},
};

void compare(const Pair& pair, const char* buffer_name, const dos::CopyBuffer& buffer) {
  char first_path[32];
  char second_path[32];
  format_text(first_path, sizeof first_path, "C:\\VERIFY\\%s", pair.first);
  format_text(second_path, sizeof second_path, "C:\\VERIFY\\%s", pair.second);
  uint16_t first;
  uint16_t second;
  if (dos::open_file(first_path, 0, first) != 0 || dos::open_file(second_path, 0, second) != 0) {
    write_formatted("%s %s %s: cannot open\n", pair.first, pair.second, buffer_name);
    return;
  }
  const uint16_t result = vorkacmd::compare_files(first, second, buffer);
  if (result == 0 || result == vorkacmd::contents_differ)
    write_formatted("%s %s %s: %s\n", pair.first, pair.second, buffer_name,
                    result == 0 ? "same" : "different");
  else
    write_formatted("%s %s %s: error %d\n", pair.first, pair.second, buffer_name, result);
  dos::close_file(first);
  dos::close_file(second);
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  dos::start_standard_output();
  dos::Registers r;
  r.ax = 0x4800;
  r.bx = 64;
  dos::dos_function(r);
  const dos::CopyBuffer small = {r.ax, 64};
  for (const Pair& pair : pairs) compare(pair, "small", small);
  dos::free_memory(small.segment);

  dos::CopyBuffer all;
  if (dos::take_copy_buffer(64, all) != 0) end_process(1);
  for (const Pair& pair : pairs) compare(pair, "all", all);
  dos::give_back(all);
  end_process(0);
}
