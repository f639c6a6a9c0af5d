#include "platform/host/hosted_dos/command_interpreter.h"

#include <algorithm>
#include <cstring>

#include "platform/host/hosted_dos/dos_errors.h"

namespace host {

namespace {

// A source file up to this size is held whole while it is copied, so that it
// is read once and its verification compares against the very bytes written:
// more than any diskette takes. A larger one (only a hard disk holds one) is
// copied in pieces of this size and read again for its verification.
constexpr uint64_t held_bytes = 4u << 20;
// The files of one command are settled on the diskette together, behind one
// pair of barriers, and then verified there, the bytes of each kept until
// then; past this much kept, those so far are settled and verified first.
constexpr size_t batch_bytes = 8u << 20;
// It is written in blocks of this size, the break key asked between them.
constexpr size_t block_bytes = 32 * 1024;
static_assert(held_bytes % block_bytes == 0, "a block never straddles two pieces");
constexpr uint8_t exit_failed = 1;
constexpr ProgramResult succeeded{0, 0};
constexpr ProgramResult failed{exit_failed, 0};
constexpr ProgramResult broken_off{0, 1};  // ended by Ctrl-Break

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Runs of blanks and tabs count as one gap, so no word is ever empty.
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

// `name` as given up to its last component ("D:\\SRC\\*.TXT" gives "D:\\SRC\\",
// "D:X" gives "D:"), and as a directory whose files' names are added to it.
std::string directory_part(const std::string& name) {
  const size_t cut = name.find_last_of("\\:");
  return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}
std::string as_directory(const std::string& name) {
  return name.empty() || name.back() == '\\' || name.back() == ':' ? name : name + "\\";
}

// A path that names one file: no device, no wildcard, not the root.
bool names_a_file(const ResolvedPath& path) {
  return path.device == Device::none && !path.wildcard && !path.path.empty();
}

// Reads until the size given at opening is reached, since one read may return less than was asked
// for. A read that yields nothing ends the loop, which would otherwise never finish.
FsError read_whole_file(Volume& volume, const DosPath& path, std::string* contents) {
  std::unique_ptr<FileReader> reader;
  if (const FsError error = volume.open_read(path, &reader); error != FsError::none) return error;
  contents->resize(reader->size());
  size_t got = 0;
  for (size_t done = 0; done < contents->size(); done += got) {
    auto* data = reinterpret_cast<uint8_t*>(contents->data()) + done;
    if (const FsError error = reader->read(done, std::span(data, contents->size() - done), &got);
        error != FsError::none)
      return error;
    if (got == 0) break;
  }
  return FsError::none;
}

}  // namespace

// Where the command's messages go: standard output, NUL, or a file written
// when the command ends.
struct CommandInterpreter::Messages {
  enum class Kind { output, discard, file } kind = Kind::output;
  ResolvedPath file;
  bool append = false;
  std::string text;
  // On success this may be no more than the name of the last file listed; run() reads it only for
  // a nonzero exit code.
  std::string last_line;  // after a failure, what went wrong

  void say(const std::string& line) {
    text += line + "\n";
    last_line = line;
  }
  // COPY's closing count, which tells nothing of a failure before it.
  void count(int copied) { text += "        " + std::to_string(copied) + " file(s) copied\n"; }
};

// One COPY command: its files and where they go.
struct CommandInterpreter::SourceFile {
  DosPath path;  // from the drive's root
  DirEntry entry;
};

struct CommandInterpreter::CopyJob {
  bool verify = false;
  int source_drive = 0;
  std::vector<SourceFile> sources;
  bool source_is_nul = false;
  bool several_sources = false;  // a directory or a wildcard
  int target_drive = 0;
  DosPath target_directory;
  std::string target_name;  // empty: each file keeps its own name
  bool target_is_nul = false;
  // The names as given, which the messages show, as DOS's do.
  std::string source_text, target_text;
  std::string source_prefix, target_prefix;  // up to each file's name

  std::string shown_source(const SourceFile& file) const {
    return several_sources ? source_prefix + file.entry.name : source_text;
  }
  std::string shown_target(const SourceFile& file) const {
    return target_name.empty() ? target_prefix + file.entry.name : target_text;
  }
};

CommandInterpreter::CommandInterpreter(Dos& dos, StandardOutput& output,
                                       std::function<bool()> break_requested,
                                       std::function<void(const CommandFailure&)> failed)
    : dos_(dos),
      output_(output),
      break_requested_(std::move(break_requested)),
      failed_(std::move(failed)) {}

ProgramResult CommandInterpreter::run(const std::string& tail) {
  std::string text = trim(tail);
  if (text.size() < 2 || text[0] != '/' || (text[1] != 'c' && text[1] != 'C')) {
    output_.write("This command interpreter runs single commands only (/c)\n");
    return failed;
  }
  text = text.substr(2);

  Messages messages;
  if (const size_t redirect = text.find('>'); redirect != std::string::npos) {
    messages.append = text.compare(redirect, 2, ">>") == 0;
    // The file's name is the word after the sign; the rest stays in the command.
    const size_t name = text.find_first_not_of(" \t", redirect + (messages.append ? 2 : 1));
    const size_t name_end = name == std::string::npos ? name : text.find_first_of(" \t", name);
    const std::string target = name == std::string::npos ? "" : text.substr(name, name_end - name);
    text = text.substr(0, redirect) + (name_end == std::string::npos ? "" : text.substr(name_end));
    if (target.empty() || dos_.resolve(target, &messages.file) != dos_error::none) {
      output_.write("File creation error\n");
      return failed;
    }
    messages.kind =
        messages.file.device == Device::nul ? Messages::Kind::discard : Messages::Kind::file;
  }

  const std::vector<std::string> words = split_words(text);
  ProgramResult result = succeeded;
  int target_drive = dos_.current_drive();
  if (!words.empty() && upper(words[0]) == "COPY") {
    result =
        copy(std::vector<std::string>(words.begin() + 1, words.end()), messages, &target_drive);
  } else if (!words.empty()) {
    messages.say("Bad command or file name");
    result = failed;
  }
  if (!deliver(messages)) {
    output_.write("File creation error\n");
    if (result.exit_code == 0) result.exit_code = exit_failed;
    messages.last_line = "File creation error";
  }
  if (result.exit_code != 0 && failed_) failed_({trim(text), messages.last_line, target_drive});
  return result;
}

bool CommandInterpreter::deliver(const Messages& messages) {
  switch (messages.kind) {
    case Messages::Kind::output: output_.write(messages.text); return true;
    case Messages::Kind::discard: return true;
    case Messages::Kind::file: break;
  }
  if (!names_a_file(messages.file)) return false;
  const DosPath& path = messages.file.path;
  const FsError error = dos_.on_medium(messages.file.drive, true, [&](Volume& volume) {
    std::string contents;
    if (messages.append) read_whole_file(volume, path, &contents);
    for (char c : messages.text) {  // a DOS text file: CR LF line ends
      if (c == '\n') contents += '\r';
      contents += c;
    }
    std::unique_ptr<FileWriter> writer;
    FsError made = volume.create_file(path, contents.size(), DosTimestamp{}, &writer);
    if (made == FsError::none)
      made = writer->write(
          std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
    if (made == FsError::none) made = writer->commit();
    return made == FsError::none ? volume.complete_commits() : made;
  });
  return error == FsError::none;
}

ProgramResult CommandInterpreter::copy(const std::vector<std::string>& arguments,
                                       Messages& messages, int* target_drive) {
  CopyJob job;
  std::vector<std::string> names;
  for (const std::string& argument : arguments) {
    // Switches may stand alone or follow a name directly ("A:X/V").
    const size_t slash = argument.find('/');
    if (slash != 0) names.push_back(argument.substr(0, slash));
    if (slash == std::string::npos) continue;
    for (std::string rest = argument.substr(slash); !rest.empty();) {
      const size_t next = rest.find('/', 1);
      const std::string option = rest.substr(0, next);
      if (upper(option) == "/V") {
        job.verify = true;
      } else if (const std::string known = upper(option);
                 known != "/Y" && known != "/-Y" && known != "/B" && known != "/A") {
        messages.say("Invalid switch - " + option);
        return failed;
      }
      rest = next == std::string::npos ? "" : rest.substr(next);
    }
  }
  if (names.empty()) {
    messages.say("Required parameter missing");
    return failed;
  }
  if (names.size() > 2 || names[0].find('+') != std::string::npos) {
    messages.say("Too many parameters");
    return failed;
  }
  if (ResolvedPath target;
      dos_.resolve(names.size() > 1 ? names[1] : "", &target) == dos_error::none)
    *target_drive = target.drive;
  if (!find_sources(names[0], job, messages) ||
      !find_destination(names.size() > 1 ? names[1] : std::string(), job, messages))
    return failed;

  int copied = 0;
  std::vector<Written> written;
  size_t kept = 0;
  ProgramResult result = succeeded;
  for (const SourceFile& file : job.sources) {
    if (job.several_sources) messages.say(job.shown_source(file));
    Written file_written;
    result = copy_file(job, file, messages, &file_written);
    if (result.return_code() != 0) break;
    if (file_written.destination.empty()) {  // to NUL
      ++copied;
      continue;
    }
    if (file_written.bytes) kept += file_written.size;
    written.push_back(std::move(file_written));
    if (kept > batch_bytes) {
      kept = 0;
      if (!complete_and_verify(job, written, messages, &copied)) return failed;
    }
  }
  // What was written before a failure, or the break key, is put in order too.
  if (!complete_and_verify(job, written, messages, &copied) && result.return_code() == 0)
    result = failed;
  if (result.termination == 0) messages.count(copied);
  return result;
}

bool CommandInterpreter::complete_and_verify(const CopyJob& job, std::vector<Written>& written,
                                             Messages& messages, int* copied) {
  if (written.empty()) return true;
  const uint64_t drops = dos_.drops(job.target_drive);
  const uint64_t generation = written.front().target_generation;
  auto on_target = [&](const std::function<FsError(Volume&)>& operation) {
    return dos_.on_medium(job.target_drive, true, [&](Volume& volume) {
      return dos_.drive(job.target_drive)->generation() == generation ? operation(volume)
                                                                      : FsError::medium_changed;
    });
  };
  const FsError settled = on_target([](Volume& volume) { return volume.complete_commits(); });
  if (settled != FsError::none || dos_.drops(job.target_drive) != drops) {
    // Taken back when the operator answered Fail: none of them is there.
    if (settled != FsError::none)
      messages.say(std::string(describe(settled)) + " - " + written.back().shown);
    written.clear();
    return false;
  }
  for (size_t i = 0; i < written.size(); ++i) {
    if (!job.verify || same_contents(job, written[i])) {
      ++*copied;
      continue;
    }
    messages.say("Verify error - " + written[i].shown);
    // The diskette did not take what was written: it is no diskette to keep.
    if (FloppyDrive* floppy = dos_.drive(job.target_drive)->floppy())
      floppy->note_failed_write(true, {});
    // As COPY stops at the first file that fails, it and those after it,
    // never verified, leave the diskette.
    for (size_t j = i; j < written.size(); ++j)
      on_target([&](Volume& volume) { return volume.remove_file(written[j].destination); });
    on_target([](Volume& volume) { return volume.complete_commits(); });
    written.clear();
    return false;
  }
  written.clear();
  return true;
}

bool CommandInterpreter::find_sources(const std::string& name, CopyJob& job, Messages& messages) {
  ResolvedPath source;
  if (dos_.resolve(name, &source) != dos_error::none) {
    messages.say("Path not found - " + name);
    return false;
  }
  job.source_drive = source.drive;
  job.source_text = name;
  job.source_prefix = source.wildcard ? directory_part(name) : as_directory(name);
  if (source.device == Device::nul) {
    job.source_is_nul = true;
    job.sources.push_back({DosPath{}, DirEntry{"NUL", false, 0, {}}});
    return true;
  }
  if (source.device != Device::none) {
    messages.say("Device not supported - " + name);
    return false;
  }
  const FsError error = dos_.on_medium(source.drive, false, [&](Volume& volume) {
    job.sources.clear();
    DosPath directory = source.path;
    std::string pattern;
    if (source.wildcard) {
      pattern = directory.back();
      directory.pop_back();
    } else {
      DirEntry entry;
      if (const FsError found = volume.stat(source.path, &entry); found != FsError::none)
        return found;
      if (!entry.is_directory) {
        job.sources.push_back({source.path, entry});
        return FsError::none;
      }
    }
    job.several_sources = true;
    std::vector<DirEntry> entries;
    if (const FsError listed = volume.list(directory, &entries); listed != FsError::none)
      return listed;
    for (const DirEntry& entry : entries) {
      // A name that is a device's is the device on DOS, never a file to copy.
      if (entry.is_directory || entry.hidden || device_named(entry.name) != Device::none) continue;
      if (!pattern.empty() && !matches_wildcard(pattern, entry.name)) continue;
      DosPath path = directory;
      path.push_back(entry.name);
      job.sources.push_back({path, entry});
    }
    // A directory may hold nothing to copy; a name with wildcards must match.
    return source.wildcard && job.sources.empty() ? FsError::not_found : FsError::none;
  });
  if (error == FsError::not_found || error == FsError::path_not_found) {
    messages.say("File not found - " + name);
    messages.count(0);
    return false;
  }
  if (error != FsError::none) {
    messages.say(std::string(describe(error)) + " - " + name);
    return false;
  }
  return true;
}

bool CommandInterpreter::find_destination(const std::string& name, CopyJob& job,
                                          Messages& messages) {
  ResolvedPath target;
  if (dos_.resolve(name, &target) != dos_error::none || target.wildcard) {
    messages.say("Invalid destination - " + name);
    return false;
  }
  job.target_drive = target.drive;
  job.target_text = name;
  job.target_prefix = as_directory(name);
  if (target.device == Device::nul) {
    job.target_is_nul = true;
    return true;
  }
  if (target.device != Device::none) {
    messages.say("Device not supported - " + name);
    return false;
  }
  DirEntry entry;
  const FsError found = dos_.on_medium(
      target.drive, false, [&](Volume& volume) { return volume.stat(target.path, &entry); });
  if (found == FsError::none && entry.is_directory) {
    job.target_directory = target.path;
    return true;
  }
  // Left out, the destination is the current directory, named as DOS would.
  std::string shown = name;
  if (shown.empty()) {
    shown = std::string(1, static_cast<char>('A' + target.drive - 1)) + ":\\";
    for (size_t i = 0; i < target.path.size(); ++i) shown += (i == 0 ? "" : "\\") + target.path[i];
  }
  if (found != FsError::none && found != FsError::not_found && found != FsError::path_not_found) {
    messages.say(std::string(describe(found)) + " - " + shown);
    return false;
  }
  // A file name, for one source file; "A:\\NONE\\" names a directory that is not
  // there. One in a missing directory cannot be created.
  if (job.several_sources || as_directory(name) == name) {
    messages.say("Invalid directory - " + shown);
    return false;
  }
  job.target_directory = target.path;
  job.target_name = job.target_directory.back();
  job.target_directory.pop_back();
  return true;
}

ProgramResult CommandInterpreter::copy_file(const CopyJob& job, const SourceFile& file,
                                            Messages& messages, Written* written) {
  DosPath destination = job.target_directory;
  destination.push_back(job.target_name.empty() ? file.entry.name : job.target_name);
  if (!job.source_is_nul && !job.target_is_nul && job.source_drive == job.target_drive &&
      file.path == destination) {
    messages.say("File cannot be copied onto itself");
    return failed;
  }
  if (job.target_is_nul) return succeeded;
  auto report = [&](FsError error, const std::string& what) {
    messages.say(std::string(error == FsError::access_denied ? "Access denied" : describe(error)) +
                 " - " + what);
    return failed;
  };

  // Open both ends: the destination only once its space is known to be there.
  std::unique_ptr<FileReader> reader;
  const uint64_t source_generation = dos_.drive(job.source_drive)->generation();
  if (!job.source_is_nul) {
    const FsError opened = dos_.on_medium(job.source_drive, false, [&](Volume& volume) {
      return volume.open_read(file.path, &reader);
    });
    if (opened != FsError::none) return report(opened, job.shown_source(file));
  }
  const uint64_t size = reader ? reader->size() : 0;
  std::unique_ptr<FileWriter> writer;
  const FsError created = dos_.on_medium(job.target_drive, true, [&](Volume& volume) {
    return volume.create_file(destination, size, file.entry.modified, &writer);
  });
  if (created == FsError::disk_full) {
    messages.say("Insufficient disk space");
    return failed;
  }
  // A directory holds the name, the directory is full or not there: no file
  // can be made there.
  if (created == FsError::is_directory || created == FsError::exists ||
      created == FsError::directory_full || created == FsError::path_not_found) {
    messages.say("File creation error - " + job.shown_target(file));
    return failed;
  }
  if (created != FsError::none) return report(created, job.shown_target(file));
  const uint64_t target_generation = dos_.drive(job.target_drive)->generation();

  // A file small enough to keep for its verify is read straight into the
  // buffer that keeps it; a larger one a piece at a time into source_.
  std::unique_ptr<uint8_t[]> kept;
  if (size > 0 && size <= held_bytes) kept.reset(new uint8_t[size]);
  std::span<uint8_t> piece;
  // Block by block; nothing of the file shows until it is complete.
  for (uint64_t offset = 0; offset < size;) {
    if (break_requested_ && break_requested_()) {
      messages.say("^C");
      return broken_off;
    }
    FsError error = FsError::none;
    if (offset % held_bytes == 0) {
      const size_t count = static_cast<size_t>(std::min(held_bytes, size - offset));
      piece = kept ? std::span(kept.get(), count) : source_buffer(count).first(count);
      error = read_source(job, *reader, source_generation, offset, piece);
      if (error != FsError::none) return report(error, job.shown_source(file));
    }
    const size_t count = static_cast<size_t>(std::min<uint64_t>(block_bytes, size - offset));
    if (error == FsError::none)
      error = dos_.on_open_file(
          job.target_drive, target_generation, true,
          [&] { return writer->write(piece.subspan(offset % held_bytes, count)); },
          WrittenFigures{0, count});
    if (error != FsError::none) return report(error, job.shown_target(file));
    offset += count;
  }
  const FsError committed = dos_.on_open_file(
      job.target_drive, target_generation, true, [&] { return writer->commit(); },
      WrittenFigures{1, 0});
  if (committed != FsError::none) return report(committed, job.shown_target(file));

  written->destination = destination;
  written->shown = job.shown_target(file);
  written->size = size;
  written->source_generation = source_generation;
  written->target_generation = target_generation;
  if (size <= held_bytes)
    written->bytes = std::move(kept);
  else
    written->source = std::move(reader);
  return succeeded;
}

std::span<uint8_t> CommandInterpreter::source_buffer(size_t count) {
  if (source_.size() < count) source_.resize(count);  // grows to the largest piece read
  return source_;
}

FsError CommandInterpreter::read_source(const CopyJob& job, FileReader& source,
                                        uint64_t source_generation, uint64_t offset,
                                        std::span<uint8_t> into) {
  for (size_t done = 0; done < into.size();) {
    size_t got = 0;
    const FsError error = dos_.on_open_file(job.source_drive, source_generation, false, [&] {
      return source.read(offset + done, into.subspan(done), &got);
    });
    if (error != FsError::none) return error;
    if (got == 0) return FsError::read_fault;  // shorter than it said
    done += got;
  }
  return FsError::none;
}

bool CommandInterpreter::same_contents(const CopyJob& job, Written& file) {
  std::unique_ptr<FileReader> written;
  FsError error = dos_.on_medium(job.target_drive, false, [&](Volume& volume) {
    return dos_.drive(job.target_drive)->generation() == file.target_generation
               ? volume.open_verify(file.destination, &written)
               : FsError::medium_changed;
  });
  if (error != FsError::none || written->size() != file.size) return false;
  for (uint64_t offset = 0; offset < file.size;) {
    const size_t count = static_cast<size_t>(std::min(held_bytes, file.size - offset));
    const uint8_t* expected = file.bytes.get();
    if (file.source) {
      const std::span<uint8_t> piece = source_buffer(count).first(count);
      if (read_source(job, *file.source, file.source_generation, offset, piece) != FsError::none)
        return false;
      expected = piece.data();
    }
    if (verify_buffer_.size() < count) verify_buffer_.resize(count);
    size_t got = 0;
    error = dos_.on_open_file(job.target_drive, file.target_generation, false, [&] {
      return written->read(offset, std::span(verify_buffer_.data(), count), &got);
    });
    if (error != FsError::none || got != count ||
        std::memcmp(expected, verify_buffer_.data(), count) != 0)
      return false;
    offset += count;
  }
  return true;
}

}  // namespace host
