#pragma once
// The command tail VORKACMD is started with: "/c", one command, and where
// its messages go: " /c copy D:velkora\etc A:velkora\etc /v >NUL".
#include <stdint.h>

namespace vorkacmd {

struct CommandLine {
  static constexpr int16_t word_limit = 16;

  bool single_command = false;  // the tail began with "/c"
  char text[128] = "";          // the command, cut into words in place
  char* words[word_limit] = {};
  int16_t word_count = 0;
  bool too_many_words = false;
  bool redirected = false;  // ">" or ">>" and a file name, taken out of the command
  char output_file[128] = "";
  bool append = false;  // ">>"
};

// Reads `tail` (zero-terminated) into `line`.
void read_command_line(const char* tail, CommandLine& line);

// Whether `word` is `name`, in either case.
bool is_word(const char* word, const char* name);

}  // namespace vorkacmd
