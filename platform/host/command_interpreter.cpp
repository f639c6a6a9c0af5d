/*
 * Runs one "/c" command line against the drives of a Dos object; COPY is the one command it knows.
 * run cuts off a redirection, hands the words to copy and delivers the messages at the end, so
 * they gather in Messages while the command works. copy first settles switches, sources and
 * destination in a Copy, then takes each file through create, block-wise transfer, commit and, if
 * asked, a comparison. Disk work runs in callbacks passed to on_medium or on_open_file; those that
 * fill lists or text clear them first, so that running one again gives the same result.
 */
#include "platform/host/command_interpreter.h"

#include <algorithm>
#include <cstring>

#include "platform/host/dos_errors.h"

namespace host {

namespace {

constexpr size_t block_bytes = 32 * 1024;
constexpr uint8_t exit_failed = 1;

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Runs of blanks count as one separator, so no word is ever empty and words[0] is the command even
// after "/c   copy".
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Where the command's messages go: standard output, NUL, or a file that is
// written when the command ends.
struct CommandInterpreter::Messages {
  enum class Kind { output, discard, file } kind = Kind::output;
  std::string file;
  bool append = false;
  std::string text;

  void say(const std::string& line) { text += line + "\n"; }
};

// Both buffers are made here once and reused for each file. break_requested may be empty, as copy
// tests it before the call.
CommandInterpreter::CommandInterpreter(Dos& dos, StandardOutput& output,
                                       std::function<bool()> break_requested)
    : dos_(dos),
      output_(output),
      break_requested_(std::move(break_requested)),
      buffer_(block_bytes),
      verify_buffer_(block_bytes) {}

// The tail must start with /c in either case. Errors found before the command starts go straight
// to output_, since no destination for messages is settled yet.
ProgramResult CommandInterpreter::run(const std::string& tail) {
  std::string text = trim(tail);
  if (text.size() < 2 || text[0] != '/' || (text[1] != 'c' && text[1] != 'C')) {
    // Only "/c COMMAND" is supported; there is no interactive shell.
    output_.write("This command interpreter runs single commands only (/c)\n");
    return ProgramResult{exit_failed, 0};
  }
  // No blank is needed after the switch: "/ccopy a b" leaves "copy a b".
  text = text.substr(2);

  Messages messages;
  if (const size_t redirect = text.find('>'); redirect != std::string::npos) {
    // The first > splits the line, and everything after it is the file name: "copy a b >>log"
    // leaves "copy a b " and appends to log.
    messages.append = text.compare(redirect, 2, ">>") == 0;
    const std::string target = trim(text.substr(redirect + (messages.append ? 2 : 1)));
    text = text.substr(0, redirect);
    if (target.empty()) {
      output_.write("Syntax error\n");
      return ProgramResult{exit_failed, 0};
    }
    ResolvedPath resolved;
    // Only NUL is singled out now. A bad name is still taken as a file, so the command runs first
    // and the failure shows when the messages are written.
    if (dos_.resolve(target, &resolved) == dos_error::none && resolved.device == Device::nul) {
      messages.kind = Messages::Kind::discard;
    } else {
      messages.kind = Messages::Kind::file;
      messages.file = target;
    }
  }

  const std::vector<std::string> words = split_words(text);
  ProgramResult result{0, 0};
  if (words.empty()) {
    result = ProgramResult{0, 0};
  } else if (upper(words[0]) == "COPY") {
    result = copy(std::vector<std::string>(words.begin() + 1, words.end()), messages);
  } else {
    messages.say("Bad command or file name");
    result = ProgramResult{exit_failed, 0};
  }

  switch (messages.kind) {
    case Messages::Kind::output:
      output_.write(messages.text);
      break;
    case Messages::Kind::discard:
      break;
    case Messages::Kind::file: {
      ResolvedPath resolved;
      // An empty path is the root, which cannot be written as a file; devices other than NUL,
      // which was handled earlier, are refused as well.
      if (dos_.resolve(messages.file, &resolved) != dos_error::none ||
          resolved.device != Device::none || resolved.wildcard || resolved.path.empty()) {
        output_.write("File creation error\n");
        // A command that already failed keeps its own code; one that succeeded fails when its
        // messages cannot be stored.
        if (result.exit_code == 0) result.exit_code = exit_failed;
        break;
      }
      std::string contents;
      const FsError error = dos_.on_medium(resolved.drive, true, [&](Volume& volume) {
        contents.clear();
        if (messages.append) {
          std::unique_ptr<FileReader> reader;
          // Appending reads the old text into memory and writes the file anew; when the file does
          // not open, the new text stands alone.
          if (volume.open_read(resolved.path, &reader) == FsError::none) {
            contents.resize(reader->size());
            size_t got = 0;
            for (size_t done = 0; done < contents.size(); done += got) {
              const FsError read = reader->read(
                  done, std::span(reinterpret_cast<uint8_t*>(contents.data()) + done, contents.size() - done), &got);
              if (read != FsError::none) return read;
              if (got == 0) break;
            }
          }
        }
        contents += messages.text;
        std::unique_ptr<FileWriter> writer;
        FsError made = volume.create_file(resolved.path, contents.size(), DosTimestamp{}, &writer);
        if (made == FsError::none)
          made = writer->write(std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
        if (made == FsError::none) made = writer->commit();
        return made;
      });
      if (error != FsError::none) {
        output_.write("File creation error\n");
        if (result.exit_code == 0) result.exit_code = exit_failed;
      }
      break;
    }
  }
  return result;
}

// One COPY command: its files, where they go, and what it has done so far.
struct CommandInterpreter::Copy {
  struct Source {
    DosPath path;  // from the drive's root
    DirEntry entry;
  };
  int source_drive = 0;
  std::vector<Source> sources;
  bool source_is_nul = false;
  // Set for a directory or a wildcard, even when it matches a single file; the target must then be
  // a directory or NUL, and each name is shown.
  bool several_sources = false;
  int target_drive = 0;
  DosPath target_directory;
  std::string target_name;  // empty: each file keeps its own name
  bool target_is_nul = false;
  bool verify = false;
};

// Returns at the first failure, so files after it are not tried and those before it stay copied.
// The second value of the result is 1 only when a break was requested.
ProgramResult CommandInterpreter::copy(const std::vector<std::string>& arguments,
                                       Messages& messages) {
  Copy job;
  std::vector<std::string> names;
  for (const std::string& argument : arguments) {
    // Switches may stand alone or follow a name directly ("A:X/V").
    size_t slash = argument.find('/');
    if (slash != 0 && slash != std::string::npos) {
      names.push_back(argument.substr(0, slash));
    } else if (slash == std::string::npos) {
      names.push_back(argument);
      continue;
    }
    // Takes switches off one at a time: "A:X/V/Y" gives the name A:X, then /V, then /Y. A slash
    // therefore never separates directories here.
    for (std::string rest = argument.substr(slash); !rest.empty();) {
      const size_t next = rest.find('/', 1);
      const std::string option = upper(rest.substr(0, next));
      // Only /V changes the copy; /Y, /-Y, /B and /A are accepted and have no effect.
      if (option == "/V")
        job.verify = true;
      else if (option != "/Y" && option != "/-Y" && option != "/B" && option != "/A") {
        messages.say("Invalid switch - " + option);
        return ProgramResult{exit_failed, 0};
      }
      rest = next == std::string::npos ? "" : rest.substr(next);
    }
  }
  if (names.empty()) {
    messages.say("Required parameter missing");
    return ProgramResult{exit_failed, 0};
  }
  if (names.size() > 2 || names[0].find('+') != std::string::npos) {
    messages.say("Too many parameters");
    return ProgramResult{exit_failed, 0};
  }

  // The sources.
  ResolvedPath source;
  if (dos_.resolve(names[0], &source) != dos_error::none) {
    messages.say("Path not found - " + names[0]);
    return ProgramResult{exit_failed, 0};
  }
  job.source_drive = source.drive;
  if (source.device == Device::nul) {
    job.source_is_nul = true;
    // One entry of size 0 sends NUL through the same loop as a file, so the copy comes out empty.
    job.sources.push_back({DosPath{}, DirEntry{"NUL", false, 0, {}}});
  } else if (source.device != Device::none) {
    messages.say("Device not supported - " + names[0]);
    return ProgramResult{exit_failed, 0};
  } else {
    DosPath directory = source.path;
    std::string pattern;
    const FsError error = dos_.on_medium(source.drive, false, [&](Volume& volume) {
      job.sources.clear();
      directory = source.path;
      pattern.clear();
      DirEntry entry;
      if (!source.wildcard) {
        const FsError found = volume.stat(source.path, &entry);
        if (found != FsError::none) return found;
        if (!entry.is_directory) {
          job.sources.push_back({source.path, entry});
          return FsError::none;
        }
        job.several_sources = true;
      } else {
        // The last component is the pattern, so "C:\SRC\*.TXT" lists SRC and keeps the names that
        // match *.TXT.
        pattern = directory.back();
        directory.pop_back();
        job.several_sources = true;
      }
      std::vector<DirEntry> entries;
      const FsError listed = volume.list(directory, &entries);
      if (listed != FsError::none) return listed;
      for (const DirEntry& listed_entry : entries) {
        // A name that is a device's is the device on DOS, never a file to copy.
        if (listed_entry.is_directory || device_named(listed_entry.name) != Device::none) continue;
        // The pattern is empty when a directory was named, and then no name is filtered out here.
        if (!pattern.empty() && !matches_wildcard(pattern, listed_entry.name)) continue;
        DosPath path = directory;
        path.push_back(listed_entry.name);
        job.sources.push_back({path, listed_entry});
      }
      return FsError::none;
    });
    if (error == FsError::not_found || error == FsError::path_not_found) {
      messages.say("File not found - " + names[0]);
      return ProgramResult{exit_failed, 0};
    }
    if (error != FsError::none) {
      messages.say(std::string(describe(error)) + " - " + names[0]);
      return ProgramResult{exit_failed, 0};
    }
  }

  // The destination.
  ResolvedPath target;
  if (dos_.resolve(names.size() > 1 ? names[1] : std::string(), &target) != dos_error::none ||
      target.wildcard) {
    messages.say("Invalid destination - " + (names.size() > 1 ? names[1] : std::string()));
    return ProgramResult{exit_failed, 0};
  }
  job.target_drive = target.drive;
  if (target.device == Device::nul) {
    job.target_is_nul = true;
  } else if (target.device != Device::none) {
    messages.say("Device not supported - " + names[1]);
    return ProgramResult{exit_failed, 0};
  } else {
    DirEntry entry;
    const FsError found = dos_.on_medium(target.drive, false, [&](Volume& volume) {
      return volume.stat(target.path, &entry);
    });
    // A target that is a file will be replaced, and one not found will be created; both are
    // treated as file names below.
    if (found == FsError::none && entry.is_directory) {
      job.target_directory = target.path;
    } else if (found == FsError::none || found == FsError::not_found) {
      // A file name: only for one source file, in a directory that exists.
      if (job.several_sources) {
        messages.say("Invalid directory - " + names[1]);
        return ProgramResult{exit_failed, 0};
      }
      job.target_directory = target.path;
      job.target_name = job.target_directory.back();
      job.target_directory.pop_back();
    } else {
      messages.say("Invalid directory - " + (names.size() > 1 ? names[1] : std::string()));
      return ProgramResult{exit_failed, 0};
    }
  }

  int copied = 0;
  for (const Copy::Source& file : job.sources) {
    if (job.several_sources) messages.say(file.entry.name);
    DosPath destination = job.target_directory;
    destination.push_back(job.target_name.empty() ? file.entry.name : job.target_name);
    // Paths count from the root, so the drives must match too: "A:\X" and "B:\X" are different
    // files. The check comes before the create, which would replace the source.
    if (!job.source_is_nul && !job.target_is_nul && job.source_drive == job.target_drive &&
        file.path == destination) {
      messages.say("File cannot be copied onto itself");
      return ProgramResult{exit_failed, 0};
    }
    if (job.target_is_nul) {
      ++copied;
      continue;
    }

    // Open both ends, then stream block by block.
    std::unique_ptr<FileReader> reader;
    const uint64_t source_generation = dos_.drive(job.source_drive)->generation();
    if (!job.source_is_nul) {
      const FsError opened = dos_.on_medium(job.source_drive, false, [&](Volume& volume) {
        return volume.open_read(file.path, &reader);
      });
      if (opened != FsError::none) {
        messages.say(std::string(describe(opened)) + " - " + file.entry.name);
        return ProgramResult{exit_failed, 0};
      }
    }
    // A NUL source has no reader, and size 0 keeps the loops below from using it.
    const uint64_t size = reader ? reader->size() : 0;
    std::unique_ptr<FileWriter> writer;
    const FsError created = dos_.on_medium(job.target_drive, true, [&](Volume& volume) {
      // The size goes in ahead of the data, so a lack of space can show before a byte is written;
      // the copy gets the source's time.
      return volume.create_file(destination, size, file.entry.modified, &writer);
    });
    if (created == FsError::disk_full || created == FsError::directory_full) {
      messages.say("Insufficient disk space");
      // Counts the files finished before this one; other failures end without a count.
      messages.say("        " + std::to_string(copied) + " file(s) copied");
      return ProgramResult{exit_failed, 0};
    }
    if (created != FsError::none) {
      messages.say(std::string(created == FsError::access_denied ? "Access denied"
                                                                 : describe(created)) +
                   " - " + destination.back());
      return ProgramResult{exit_failed, 0};
    }
    const uint64_t target_generation = dos_.drive(job.target_drive)->generation();
    for (uint64_t offset = 0; offset < size;) {
      // Asked once per block. An empty function must not be called, so it is tested first; a break
      // leaves before the commit.
      if (break_requested_ && break_requested_()) {
        messages.say("^C");
        return ProgramResult{0, 1};
      }
      size_t got = 0;
      FsError error = dos_.on_open_file(job.source_drive, source_generation, false, [&]() {
        return reader->read(offset, std::span(buffer_.data(), buffer_.size()), &got);
      });
      // A read of no bytes would leave offset where it is and the loop without an end.
      if (error == FsError::none && got == 0) error = FsError::read_fault;  // shorter than it said
      if (error == FsError::none)
        error = dos_.on_open_file(job.target_drive, target_generation, true, [&]() {
          // Never more than the size announced to create_file: of 40000 bytes, the second block is
          // held to 7232 even if the source gives more.
          return writer->write(std::span(buffer_.data(), std::min<uint64_t>(got, size - offset)));
        });
      if (error != FsError::none) {
        messages.say(std::string(describe(error)) + " - " + file.entry.name);
        return ProgramResult{exit_failed, 0};
      }
      offset += got;
    }
    // Comes after the last write and before the verify pass, which opens the file under its name.
    const FsError committed = dos_.on_open_file(job.target_drive, target_generation, true,
                                                [&]() { return writer->commit(); });
    if (committed != FsError::none) {
      messages.say(std::string(describe(committed)) + " - " + destination.back());
      return ProgramResult{exit_failed, 0};
    }

    if (job.verify) {
      std::unique_ptr<FileReader> written;
      FsError error = dos_.on_medium(job.target_drive, false, [&](Volume& volume) {
        return volume.open_read(destination, &written);
      });
      // Lengths are compared first, so extra bytes at the end of the copy are noticed though the
      // loop stops at size. The length is asked only after a successful open.
      bool same = error == FsError::none && written->size() == size;
      for (uint64_t offset = 0; same && offset < size;) {
        size_t got = 0, expected = 0;
        error = dos_.on_open_file(job.source_drive, source_generation, false, [&]() {
          return reader->read(offset, std::span(buffer_.data(), buffer_.size()), &expected);
        });
        if (error == FsError::none)
          error = dos_.on_open_file(job.target_drive, target_generation, false, [&]() {
            // Asks for as many bytes as the source gave, so a shorter answer shows as a
            // difference; the test for got above 0 keeps the loop moving.
            return written->read(offset, std::span(verify_buffer_.data(), expected), &got);
          });
        same = error == FsError::none && got == expected && got > 0 &&
               std::memcmp(buffer_.data(), verify_buffer_.data(), got) == 0;
        offset += got;
      }
      if (!same) {
        messages.say("Verify error - " + destination.back());
        return ProgramResult{exit_failed, 0};
      }
    }
    ++copied;
  }
  messages.say("        " + std::to_string(copied) + " file(s) copied");
  return ProgramResult{0, 0};
}

}  // namespace host
