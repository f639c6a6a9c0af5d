#pragma once
// A DOS path put together in a fixed buffer, and the full form DOS gives a
// path, by which two names of one file are told apart from two files.
#include <stdint.h>

namespace vorkacmd {

struct PathText {
  static constexpr int16_t size = 160;  // a command tail, a backslash and an 8.3 name

  char text[size] = "";
  int16_t length = 0;
  bool too_long = false;

  void add(char c);
  void add(const char* part, int16_t count = -1);
  bool ends_in_separator() const;
};

bool is_separator(char c);

// The drive `path` names (1 for A:), else the current drive.
uint8_t drive_of(const char* path);

// Where the last component of `path` starts: after its last backslash,
// slash or drive colon.
int16_t last_component(const char* path);

// `path` upper case, each name cut to 8.3 as DOS cuts it, "." and ".."
// worked out, from the root of its drive: "D:\VELKORA\ETC\FOO.TXT". A
// relative path starts at its drive's current directory. False when DOS
// does not know the drive.
bool full_path(const char* path, PathText& full);

}  // namespace vorkacmd
