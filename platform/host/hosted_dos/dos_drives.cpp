/*
 * Turns DOS path text into a drive, a list of components and device or wildcard marks, and runs
 * operations on the medium in that drive. Paths are resolved first, against the current directory
 * kept per drive, without touching the medium. Disk work then goes through on_medium, which
 * repeats an operation for as long as the critical error callback answers retry; on_open_file adds
 * a check that the medium is still the same one. When the operator gives up, drop_unsettled takes
 * back what a diskette had not yet settled and counts that per drive, so that a caller can compare
 * the count before and after.
 */
#include "platform/host/hosted_dos/dos_drives.h"

#include <ctime>

#include "platform/host/hosted_dos/dos_errors.h"
#include "platform/host/hosted_dos/dos_local_time.h"

namespace host {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Name and extension of a pattern, each padded to its field, as DOS
// matches them: '?' any one character, '*' the rest of the field.
std::string expand_to_fields(std::string_view name) {
  const size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  std::string fields(11, ' ');
  auto fill = [&fields](std::string_view part, size_t start, size_t width) {
    // Characters past the field's width are ignored, so names longer than 8.3 compare by their
    // leading characters.
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) fields[start + j] = '?';
        return;
      }
      fields[start + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(extension, 8, 3);
  return fields;
}

}  // namespace

Drive::Drive(DriveKind kind, std::unique_ptr<Volume> volume, std::string description)
    : kind_(kind), volume_(std::move(volume)), description_(std::move(description)) {}

Drive::Drive(std::unique_ptr<FloppyDrive> floppy)
    : kind_(DriveKind::floppy), floppy_(std::move(floppy)) {}

// For a drive without a floppy `error` is left untouched: callers set it to none beforehand, and
// may pass null for a hard disk.
Volume* Drive::volume(FsError* error) {
  if (floppy_) return floppy_->volume(error);
  return volume_.get();
}

std::string Drive::description() const { return floppy_ ? floppy_->describe() : description_; }

// These errors are put to the operator by on_medium; the others go straight back to the caller.
bool is_critical(FsError error) {
  switch (error) {
    case FsError::write_protected:
    case FsError::not_ready:
    case FsError::sector_not_found:
    case FsError::read_fault:
    case FsError::write_fault:
    case FsError::corrupt: return true;
    default: return false;
  }
}

Device device_named(std::string_view component) {
  // The extension does not count: "nul.txt" is the NUL device too.
  const std::string base = upper(component.substr(0, component.find('.')));
  if (base == "NUL") return Device::nul;
  static const char* const others[] = {"CON",  "AUX",  "PRN",  "COM1", "COM2",  "COM3",
                                       "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* other : others)
    if (base == other) return Device::other;
  return Device::none;
}

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  const std::string want = expand_to_fields(pattern);
  const std::string have = expand_to_fields(name);
  // The comparison is case-sensitive; resolve hands out patterns in upper case. A '?' also matches
  // the padding, so "A?" matches "A" as well as "AB".
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

// `number` indexes the table unchecked and must be 1 to 26, 1 being A:. The first drive added
// becomes the current one, 0 meaning none yet.
void Dos::add_drive(int number, std::unique_ptr<Drive> drive) {
  drives_[number] = std::move(drive);
  if (current_ == 0) current_ = number;
}

Drive* Dos::drive(int number) {
  if (number < 1 || number > 26) return nullptr;
  return drives_[number].get();
}

bool Dos::select_drive(int number) {
  if (drive(number) == nullptr) return false;
  current_ = number;
  return true;
}

// With SRC current, "..\BIN\*.TXT" drops SRC, then adds BIN and the pattern, and sets `wildcard`.
// After a failure `*resolved` may be partly filled, so the code must be checked first.
uint16_t Dos::resolve(std::string_view path, ResolvedPath* resolved) const {
  *resolved = ResolvedPath{};
  int number = current_;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = upper(path[0]);
    if (letter < 'A' || letter > 'Z') return dos_error::path_not_found;
    number = letter - 'A' + 1;
    path.remove_prefix(2);
  }
  const Drive* target = (number >= 1 && number <= 26) ? drives_[number].get() : nullptr;
  if (target == nullptr) return dos_error::path_not_found;
  resolved->drive = number;
  if (!path.empty() && is_separator(path[0]))
    resolved->path.clear();
  else
    resolved->path = target->current_directory;

  size_t start = 0;
  // An empty path makes one turn with an empty component and yields the current directory. Doubled
  // and trailing separators vanish the same way.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    const bool last = end >= path.size();
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (resolved->device != Device::none || resolved->wildcard) return dos_error::path_not_found;
    if (component == "..") {
      // Going above the root is an error, not a stay at the root.
      if (resolved->path.empty()) return dos_error::path_not_found;
      resolved->path.pop_back();
      continue;
    }
    // Tested before the name is checked as a file's. The device is not added to the path, and
    // whether the directory before it exists is not asked.
    if (const Device device = device_named(component); device != Device::none) {
      if (!last) return dos_error::path_not_found;
      resolved->device = device;
      continue;
    }
    if (component.find_first_of("*?") != std::string_view::npos) {
      // A pattern is checked as a name with its wildcards made plain.
      std::string plain(component);
      for (char& c : plain)
        if (c == '*' || c == '?') c = 'X';
      if (!last || canonical_name(plain).empty()) return dos_error::path_not_found;
      resolved->wildcard = true;
      resolved->path.push_back(upper(component));
      continue;
    }
    const std::string name = canonical_name(component);
    if (name.empty()) return dos_error::path_not_found;
    resolved->path.push_back(name);
  }
  return dos_error::none;
}

// `operation` may run several times, so it must start afresh on each run, as one that fills a list
// does by clearing it first.
FsError Dos::on_medium(int number, bool writing, const std::function<FsError(Volume&)>& operation,
                       WrittenFigures written) {
  Drive* target = drive(number);
  if (target == nullptr) return FsError::path_not_found;
  for (;;) {
    FsError error = FsError::none;
    // Asked for again on every turn, as the diskette may have been exchanged while the operator
    // was deciding.
    Volume* volume = target->volume(&error);
    if (volume != nullptr) error = operation(*volume);
    // The changer and the report go by what reached the diskette.
    if (writing && error == FsError::none && target->floppy()) {
      target->floppy()->note_write(written);
      if (written_) written_(number);
    }
    // A folder standing in for a write-protected diskette refuses writes as
    // the diskette would.
    if (error == FsError::access_denied && target->floppy() && target->floppy()->write_protected())
      error = FsError::write_protected;
    // This comes after the translation above, so that a write refused by a protected diskette
    // reaches the operator too.
    if (!is_critical(error) || !critical_) return error;
    // As DOS after a critical error: nothing held of the medium is trusted
    // but what is still to be written.
    if (volume != nullptr) volume->drop_cache();
    // Taken before the question, to tell afterwards whether the same diskette is still there.
    const uint64_t generation = target->generation();
    // Asks again without repeating the operation when the rewriting itself fails, now with the new
    // error.
    for (;;) {
      const CriticalAction action =
          critical_(CriticalError{static_cast<char>('A' + number - 1), error, writing});
      if (action != CriticalAction::retry) {
        drop_unsettled(number, error == FsError::write_fault);
        return error;
      }
      if (error == FsError::write_protected && target->floppy())
        target->floppy()->recheck_write_protection();
      // The host may have dropped anything written since the last flush that
      // succeeded: all of it is written again, on the diskette it was meant
      // for, before the operation is.
      if (error != FsError::write_fault || volume == nullptr) break;
      // Writing the held data onto another diskette would damage that one, so it is given up
      // instead.
      if (target->generation() != generation) {
        drop_unsettled(number, true);
        return FsError::medium_changed;
      }
      if (const FsError again = volume->write_again(); again != FsError::none) {
        error = again;
        continue;
      }
      break;
    }
  }
}

// Does nothing for a hard disk or a drive with no diskette mounted, and their count of drops stays
// as it was.
void Dos::drop_unsettled(int number, bool write_failed) {
  Drive* target = drive(number);
  FloppyDrive* floppy = target ? target->floppy() : nullptr;
  Volume* volume = floppy ? floppy->mounted() : nullptr;
  if (volume == nullptr) return;
  std::vector<std::string> damaged;
  const bool undone = volume->drop_unsettled(&damaged) == FsError::none;
  ++drops_[number];
  // After a read error, say, a clean undo leaves the diskette as it was settled, and no failed
  // write is noted.
  if (write_failed || !undone) floppy->note_failed_write(undone, damaged);
}

FsError Dos::on_open_file(int number, uint64_t generation, bool writing,
                          const std::function<FsError()>& operation, WrittenFigures written) {
  return on_medium(
      number, writing,
      [&](Volume&) {
        // Checked inside the operation, so each retry checks it again: a file opened on one
        // diskette is never continued on another. The error is not critical and ends the call at
        // once.
        if (drive(number)->generation() != generation) return FsError::medium_changed;
        return operation();
      },
      written);
}

uint16_t Dos::change_directory(std::string_view path) {
  ResolvedPath resolved;
  if (const uint16_t code = resolve(path, &resolved); code != dos_error::none) return code;
  if (resolved.device != Device::none || resolved.wildcard) return dos_error::path_not_found;
  const FsError error = on_medium(resolved.drive, false, [&](Volume& volume) {
    DirEntry entry;
    const FsError found = volume.stat(resolved.path, &entry);
    if (found == FsError::none && !entry.is_directory) return FsError::not_directory;
    return found == FsError::not_found ? FsError::path_not_found : found;
  });
  if (error != FsError::none) return dos_error::from_fs_error(error);
  // Set only once the medium has confirmed the directory, so a failure leaves the old one in
  // force.
  drive(resolved.drive)->current_directory = resolved.path;
  return dos_error::none;
}

uint16_t Dos::make_directory(std::string_view path) {
  ResolvedPath resolved;
  if (const uint16_t code = resolve(path, &resolved); code != dos_error::none) return code;
  if (resolved.device != Device::none) return dos_error::access_denied;
  if (resolved.wildcard || resolved.path.empty()) return dos_error::path_not_found;
  const FsError error = on_medium(resolved.drive, true, [&](Volume& volume) {
    return volume.make_directory(resolved.path, dos_timestamp_from_time(std::time(nullptr)));
  });
  return dos_error::from_fs_error(error);
}

// Drive 0 means the current one. The result has neither drive letter nor leading backslash: SRC
// and LIB give "SRC\LIB", the root an empty string.
uint16_t Dos::current_directory(int number, std::string* path) {
  Drive* target = drive(number == 0 ? current_ : number);
  if (target == nullptr) return dos_error::invalid_drive;
  path->clear();
  for (const std::string& component : target->current_directory) {
    if (!path->empty()) *path += '\\';
    *path += component;
  }
  return dos_error::none;
}

void Dos::medium_changed(int number) {
  // Back to the root, since the old directory need not exist on the new medium.
  if (Drive* target = drive(number)) target->current_directory.clear();
}

void Dos::check_media_before_next_use() {
  for (auto& target : drives_) {
    if (target && target->floppy()) target->floppy()->check_medium_before_next_use();
    // A hard disk's folder may have been changed by another program meanwhile.
    if (target && target->kind() == DriveKind::hard_disk) target->volume(nullptr)->drop_cache();
  }
}

void Dos::flush_all() {
  for (int number = 1; number <= 26; ++number) {
    Drive* target = drive(number);
    // Goes through on_medium so that a failed flush reaches the operator; `writing` is false, so
    // the flush is not reported as a write of its own.
    if (target && target->floppy() && target->floppy()->mounted())
      on_medium(number, false, [](Volume& volume) { return volume.flush(); });
    if (target && target->kind() == DriveKind::hard_disk) target->volume(nullptr)->flush();
  }
}

}  // namespace host
