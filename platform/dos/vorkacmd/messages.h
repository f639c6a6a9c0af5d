#pragma once
// The command's messages, one line each, on standard output or where the
// command line redirects them.
#include <stdint.h>

namespace vorkacmd {

void send_messages_to(uint16_t handle);

// `text`, and " - " and `name` when there is one.
void say(const char* text, const char* name = nullptr);
// What DOS calls the error `dos_error`, as `say` writes it.
void say_error(uint16_t dos_error, const char* name);

}  // namespace vorkacmd
