#include "builder/directory_copy.h"

#include "builder/build_run.h"
#include "platform/drives.h"
#include "platform/format.h"
#include "platform/interpreter.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr int16_t saved_directory_limit = 255;
const char* const status_blank = "                                        ";  // 40 columns

bool is_separator(char c) { return c == '\\' || c == '\n'; }

// Makes and enters each component of `working` (cut in place), starting in
// the current directory. A component that cannot be entered ends the chain:
// going on would make the rest one level too high.
void make_chain(char* working) {
  char* p = working;
  while (*p != '\0') {
    while (is_separator(*p)) ++p;
    if (*p == '\0') break;
    char* component = p;
    while (*p != '\0' && !is_separator(*p)) ++p;
    const bool last = *p == '\0';
    *p = '\0';
    make_directory(component);
    if (change_directory(component) != 0) return;
    if (last) return;
    ++p;
  }
}

void show_status(const char* path) {
  set_text_position(2, 1);
  write_text("Copying files to:");
  set_text_position(3, 1);
  write_text(status_blank);
  set_text_position(3, 2);
  write_text(path);
}

int16_t length_of(const char* text) {
  int16_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // namespace

void failure_stop(int16_t result) {
  write_line("ERROR");
  write_formatted("system = %d, error = %d\n", result, error_number);
  read_key();
  end_process(1);
}

int16_t copy_directory(BuildState* state, const char* path) {
  // A longer path could not be composed into the command: running a cut-off
  // command would copy the wrong thing, so it stops the build instead.
  if (length_of(path) > directory_path_limit) failure_stop(-1);

  char working[directory_path_limit + 1];
  for (int16_t i = 0;; ++i) {
    working[i] = path[i];
    if (path[i] == '\0') break;
  }
  char saved[saved_directory_limit] = "";
  current_directory(saved, saved_directory_limit);
  make_chain(working);
  change_directory(saved);

  show_status(path);
  const char source = static_cast<char>(state->source_drive + 64);
  const char target = static_cast<char>(state->target_drive + 64);
  if (format_text(state->command, command_size, "copy %c:%s %c:%s /v >NUL", source, path, target,
                  path) < 0)
    failure_stop(-1);
  const int16_t result = run_command(state->command);
  if (result == 0) return 0;
  failure_stop(result);
}
