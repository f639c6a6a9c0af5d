#pragma once
// The hosted DOS's drives: drive letters over volumes, the current drive,
// each drive's current directory, DOS path resolution and the critical-error
// handling every medium access goes through.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/media/floppy_drive.h"
#include "platform/host/media/volume.h"

namespace host {

enum class DriveKind { cdrom, floppy, hard_disk, builtin };

// DOS devices, which a name means in every directory of every drive.
enum class Device { none, nul, other };

struct ResolvedPath {
  int drive = 0;  // 1 for A:
  DosPath path;   // from the drive's root
  Device device = Device::none;
  bool wildcard = false;  // the last component holds * or ?
};

class Drive {
 public:
  Drive(DriveKind kind, std::unique_ptr<Volume> volume, std::string description);
  explicit Drive(std::unique_ptr<FloppyDrive> floppy);

  DriveKind kind() const { return kind_; }
  // The medium's file system; nullptr with the reason when there is none.
  Volume* volume(FsError* error);
  FloppyDrive* floppy() { return floppy_.get(); }
  uint64_t generation() const { return floppy_ ? floppy_->generation() : 0; }
  std::string description() const;

  DosPath current_directory;

 private:
  DriveKind kind_;
  std::unique_ptr<Volume> volume_;
  std::unique_ptr<FloppyDrive> floppy_;
  std::string description_;
};

enum class CriticalAction { retry, fail, abort };

struct CriticalError {
  char drive_letter;
  FsError error;
  bool writing;
};

class Dos {
 public:
  using CriticalErrorHandler = std::function<CriticalAction(const CriticalError&)>;

  void add_drive(int number, std::unique_ptr<Drive> drive);
  Drive* drive(int number);
  int current_drive() const { return current_; }
  // False, the current drive unchanged, when `number` names no drive.
  bool select_drive(int number);

  // DOS path rules: an optional drive letter, absolute or relative to that
  // drive's current directory, "." and "..", 8.3 names, device names. Returns
  // a DOS error code.
  uint16_t resolve(std::string_view path, ResolvedPath* resolved) const;

  uint16_t change_directory(std::string_view path);
  uint16_t make_directory(std::string_view path);
  // "WORKSHOP\VORKA" of `drive` (0 the current one), as function 47h gives it.
  uint16_t current_directory(int drive, std::string* path);

  // Runs `operation` on the drive's medium. Medium-level failures (write
  // protection, no diskette, unreadable sectors, a failed write or flush) go
  // to the critical-error handler, which may retry, fail the call, or end the
  // process. A retry after a failed write or flush first writes again
  // everything not yet durable; Fail takes back the changes not yet settled.
  // A write that succeeds is noted on a diskette with what it adds of files
  // and their data (`written`), and then told to the write observer.
  FsError on_medium(int drive, bool writing, const std::function<FsError(Volume&)>& operation,
                    WrittenFigures written = {});
  // The same for a file opened on the medium of `generation`: after a change
  // of diskette it fails with medium_changed and never touches the new one.
  FsError on_open_file(int drive, uint64_t generation, bool writing,
                       const std::function<FsError()>& operation, WrittenFigures written = {});
  void set_critical_error_handler(CriticalErrorHandler handler) { critical_ = std::move(handler); }
  // Called after each write that reached a diskette, with its drive number.
  void set_write_observer(std::function<void(int drive)> observer) {
    written_ = std::move(observer);
  }
  // After Fail or Abort at a critical error on `drive`: the changes not yet
  // settled are taken back (on the medium too), and the diskette notes that
  // a write failed when `write_failed`.
  void drop_unsettled(int drive, bool write_failed);
  // How often changes not yet settled on `drive` were taken back: a command
  // that sees it change knows its files are gone.
  uint64_t drops(int drive) const { return drive >= 1 && drive <= 26 ? drops_[drive] : 0; }

  // After a diskette change: nothing of the old medium is kept.
  void medium_changed(int drive);
  // The machine gave up control: every diskette is checked against its
  // medium before its next use (FloppyDrive::check_medium_before_next_use).
  void check_media_before_next_use();
  // Makes what was written to each diskette durable, with the critical-error
  // handler for what fails (before a key wait: the diskette may leave the
  // drive; at the end of the run).
  void flush_all();

 private:
  std::array<std::unique_ptr<Drive>, 27> drives_;  // by drive number, 0 unused
  std::array<uint64_t, 27> drops_{};
  int current_ = 0;
  CriticalErrorHandler critical_;
  std::function<void(int drive)> written_;
};

bool is_critical(FsError error);
// "NUL", "CON", "AUX", "PRN", "COMn", "LPTn", "CLOCK$", with any extension.
Device device_named(std::string_view component);
// DOS wildcard match of a canonical name against a pattern ("*.DAT", "A?C").
bool matches_wildcard(std::string_view pattern, std::string_view name);

}  // namespace host
