/*
 * Builds DOS paths in bounded, always terminated buffers and picks paths apart. full_path starts
 * from a drive's root or current directory and then applies the given components one by one,
 * adding names through add_component and taking them off through go_up. Between components its
 * text ends in a backslash, which both helpers count on; overflow is only noted in too_long and
 * checked at the end.
 */
#include "platform/dos/vorkacmd/path_text.h"

#include "platform/dos/dos_call.h"

namespace vorkacmd {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One component, as DOS keeps it: at most 8 characters, a dot and at most 3.
void add_component(PathText& full, const char* name, int16_t count) {
  int16_t i = 0;
  for (int16_t kept = 0; i < count && name[i] != '.'; ++i, ++kept)
    if (kept < 8) full.add(upper(name[i]));
  // A dot with nothing after it is dropped: "foo." gives FOO, while "longfilename.text" gives
  // LONGFILE.TEX.
  if (i + 1 < count) full.add('.');
  for (int16_t kept = 0, j = i + 1; j < count && kept < 3; ++j, ++kept) full.add(upper(name[j]));
}

// Drops the last component of a full path ending in a backslash; the root stays.
void go_up(PathText& full) {
  if (full.length <= 3) return;
  // Starts before the closing backslash, so "C:\A\B\" is cut back to "C:\A\".
  int16_t end = full.length - 1;
  while (end > 3 && full.text[end - 1] != '\\') --end;
  full.length = end;
  full.text[end] = '\0';
}

}  // namespace

void PathText::add(char c) {
  if (length + 1 >= size) {
    // The mark stays set and the text keeps what fitted, with one byte held for the terminator.
    too_long = true;
    return;
  }
  text[length++] = c;
  text[length] = '\0';
}

void PathText::add(const char* part, int16_t count) {
  for (int16_t i = 0; part[i] != '\0' && (count < 0 || i < count); ++i) add(part[i]);
}

bool PathText::ends_in_separator() const { return length > 0 && is_separator(text[length - 1]); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

int16_t last_component(const char* path) {
  int16_t start = 0;
  for (int16_t i = 0; path[i] != '\0'; ++i)
    if (is_separator(path[i]) || path[i] == ':') start = i + 1;
  return start;
}

uint8_t drive_of(const char* path) {
  if (path[0] != '\0' && path[1] == ':') return static_cast<uint8_t>(upper(path[0]) - 'A' + 1);
  dos::Registers r;
  r.ax = 0x1900;
  dos::dos_function(r);
  return static_cast<uint8_t>((r.ax & 0xFF) + 1);
}

bool full_path(const char* path, PathText& full) {
  full = PathText{};
  const uint8_t drive = drive_of(path);
  if (path[0] != '\0' && path[1] == ':') path += 2;
  full.add(static_cast<char>('A' + drive - 1));
  full.add(":\\");
  if (is_separator(path[0])) {
    ++path;
  } else {
    char current[64];
    dos::Registers r;
    r.ax = 0x4700;
    r.dx = drive;
    r.si = dos::offset_of(current);
    if (dos::dos_function(r)) return false;
    full.add(current);
    // DOS gives the directory without drive or leading backslash, and nothing for the root, which
    // already has its backslash.
    if (current[0] != '\0') full.add('\\');
  }
  while (*path != '\0') {
    int16_t count = 0;
    while (path[count] != '\0' && !is_separator(path[count])) ++count;
    if (count == 2 && path[0] == '.' && path[1] == '.') {
      go_up(full);
    } else if (count > 0 && !(count == 1 && path[0] == '.')) {
      add_component(full, path, count);
      if (path[count] != '\0') full.add('\\');
    }
    path += count;
    if (*path != '\0') ++path;
  }
  return !full.too_long;
}

}  // namespace vorkacmd
