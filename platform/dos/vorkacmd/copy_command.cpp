#include "platform/dos/vorkacmd/copy_command.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/vorkacmd/command_line.h"
#include "platform/dos/vorkacmd/copy_buffer.h"
#include "platform/dos/vorkacmd/dos_files.h"
#include "platform/dos/vorkacmd/file_copy.h"
#include "platform/dos/vorkacmd/messages.h"
#include "platform/dos/vorkacmd/path_text.h"
#include "platform/format.h"

namespace vorkacmd {

namespace {

constexpr uint8_t exit_failed = 1;
constexpr uint16_t least_buffer_paragraphs = 64;

struct Arguments {
  const char* source = nullptr;
  const char* target = "";  // the current directory of the current drive
  bool verify = false;
};

// Names and switches; a switch may follow a name directly ("A:X/V").
bool read_arguments(char* const* words, int16_t count, Arguments& arguments) {
  int16_t names = 0;
  for (int16_t i = 0; i < count; ++i) {
    char* word = words[i];
    char* slash = word;
    while (*slash != '\0' && *slash != '/') ++slash;
    for (char* s = slash; *s != '\0';) {
      char* next = s + 1;
      while (*next != '\0' && *next != '/') ++next;
      const char kept = *next;
      *next = '\0';
      if (!is_word(s, "/v")) {
        say("Invalid switch", s);
        return false;
      }
      arguments.verify = true;
      *next = kept;
      s = next;
    }
    *slash = '\0';
    if (*word == '\0') continue;
    for (const char* c = word; *c != '\0'; ++c) {
      if (*c == '+') {  // joining files is not for this COPY
        say("Too many parameters");
        return false;
      }
    }
    if (names == 2) {
      say("Too many parameters");
      return false;
    }
    (names++ == 0 ? arguments.source : arguments.target) = word;
  }
  if (names == 0) say("Required parameter missing");
  return names > 0;
}

bool has_wildcard(const char* name) {
  for (; *name != '\0'; ++name)
    if (*name == '*' || *name == '?') return true;
  return false;
}

bool is_dot_name(const char* name) {
  return (name[0] == '.' && name[1] == '\0') ||
         (name[0] == '.' && name[1] == '.' && name[2] == '\0');
}

// Whether `path` names a directory by its form alone: "", "A:", a root,
// "." or "..".
bool directory_by_form(const char* path) {
  const char* last = path + last_component(path);
  return *last == '\0' || is_dot_name(last);
}

// 0 when `path` is a directory, file not found for a file, else the DOS
// error. A trailing backslash does not count ("A:\DOS\" is "A:\DOS").
uint16_t directory_error(const char* path) {
  PathText trimmed;
  trimmed.add(path);
  if (trimmed.ends_in_separator() && trimmed.length > 1 && trimmed.text[trimmed.length - 2] != ':')
    trimmed.text[--trimmed.length] = '\0';
  if (directory_by_form(trimmed.text)) return 0;
  uint16_t attributes = 0;
  const uint16_t error = dos::file_attributes(trimmed.text, attributes);
  if (error != 0) return error;
  return (attributes & dos::attribute_directory) != 0 ? 0 : dos::error_file_not_found;
}

bool is_missing(uint16_t error) {
  return error == dos::error_file_not_found || error == dos::error_path_not_found;
}

// `path` as the start of the paths in it.
void add_directory(PathText& directory, const char* path) {
  directory.add(path);
  if (directory.length > 0 && !directory.ends_in_separator() &&
      directory.text[directory.length - 1] != ':')
    directory.add('\\');
}

// What the source names: the files to find and the directory they are in.
struct Sources {
  PathText pattern;
  PathText directory;    // the start of each file's path
  bool several = false;  // a directory or a wildcard: each file is named as it is copied
  bool whole_directory = false;
};

bool find_sources(const char* source, Sources& sources) {
  const int16_t last = last_component(source);
  if (has_wildcard(source + last)) {
    sources.several = true;
    sources.directory.add(source, last);
    sources.pattern.add(source);
    return true;
  }
  const uint16_t error = directory_error(source);
  if (error == 0) {
    sources.several = sources.whole_directory = true;
    add_directory(sources.directory, source);
    sources.pattern = sources.directory;
    sources.pattern.add("*.*");
    return true;
  }
  if (!is_missing(error)) {
    say_error(error, source);
    return false;
  }
  // A file, or nothing: the search tells.
  sources.directory.add(source, last);
  sources.pattern.add(source);
  return true;
}

// Where the files go: a directory, and for one file perhaps a new name.
struct Target {
  PathText directory;
  const char* name = nullptr;  // nullptr: each file keeps its own
  uint8_t drive = 0;
};

bool find_target(const char* target, bool several, Target& where) {
  where.drive = drive_of(target);
  if (has_wildcard(target)) {
    say("Invalid destination", target);
    return false;
  }
  const uint16_t error = directory_error(target);
  if (error == 0) {
    add_directory(where.directory, target);
    return true;
  }
  if (!is_missing(error)) {
    say_error(error, target);
    return false;
  }
  // A file name, for one file; "A:\NONE\" is a missing directory.
  const int16_t last = last_component(target);
  if (several || target[last] == '\0') {
    say("Invalid directory", target);
    return false;
  }
  where.directory.add(target, last);
  where.name = target + last;
  return true;
}

bool same_file(const char* first, const char* second) {
  PathText first_full;
  PathText second_full;
  if (!full_path(first, first_full) || !full_path(second, second_full)) return false;
  for (int16_t i = 0;; ++i) {
    if (first_full.text[i] != second_full.text[i]) return false;
    if (first_full.text[i] == '\0') return true;
  }
}

void say_count(int16_t copied) {
  char line[32];
  format_text(line, sizeof line, "%s%d file(s) copied", "        ", copied);
  say(line);
}

// Every file the search finds, one after the other, until one fails.
bool copy_files(const Arguments& arguments, const Sources& sources, const Target& target,
                const dos::CopyBuffer& buffer) {
  dos::FoundFile found;
  int16_t copied = 0;
  uint16_t error = dos::find_first(sources.pattern.text, found);
  if (error != 0) {
    if (sources.whole_directory &&
        (error == dos::error_no_more_files || error == dos::error_file_not_found)) {
      say_count(0);  // an empty directory: nothing to copy, nothing missing
      return true;
    }
    say("File not found", arguments.source);
    say_count(0);
    return false;
  }
  bool all_copied = true;
  for (; error == 0 && all_copied; error = dos::find_next(found)) {
    PathText source = sources.directory;
    source.add(found.name);
    PathText destination = target.directory;
    destination.add(target.name != nullptr ? target.name : found.name);
    if (source.too_long || destination.too_long) {
      say_error(dos::error_path_not_found, source.too_long ? source.text : destination.text);
      all_copied = false;
    } else {
      if (sources.several) say(source.text);
      if (same_file(source.text, destination.text)) {
        say("File cannot be copied onto itself");
        all_copied = false;
      } else {
        all_copied =
            copy_file({source.text, destination.text, target.drive, arguments.verify}, buffer);
      }
    }
    if (all_copied) ++copied;
  }
  say_count(copied);
  return all_copied;
}

}  // namespace

uint8_t copy_command(char* const* words, int16_t count) {
  Arguments arguments;
  if (!read_arguments(words, count, arguments)) return exit_failed;
  Sources sources;
  Target target;
  if (!find_sources(arguments.source, sources) ||
      !find_target(arguments.target, sources.several, target))
    return exit_failed;

  dos::CopyBuffer buffer;
  if (const uint16_t error = dos::take_copy_buffer(least_buffer_paragraphs, buffer)) {
    say_error(error, nullptr);
    return exit_failed;
  }
  // DOS's verify flag makes the driver check each write too; the caller's
  // setting comes back afterwards.
  dos::Registers r;
  r.ax = 0x5400;
  dos::dos_function(r);
  const uint8_t verify_flag = static_cast<uint8_t>(r.ax & 0xFF);
  if (arguments.verify) {
    r = dos::Registers{};
    r.ax = 0x2E01;
    dos::dos_function(r);
  }
  const bool copied = copy_files(arguments, sources, target, buffer);
  r = dos::Registers{};
  r.ax = static_cast<uint16_t>(0x2E00 | verify_flag);
  dos::dos_function(r);
  dos::give_back(buffer);
  return copied ? 0 : exit_failed;
}

}  // namespace vorkacmd
