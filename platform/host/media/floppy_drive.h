#pragma once
// A diskette drive of the hosted PC and the media that take turns in it:
// image files, block devices, folders standing in for a diskette, or none.
// Ctrl-F4 moves to the next entry of the list, and after the last one leaves
// the drive empty. The changer does what a careful operator would: after the
// program wrote to the diskette, the key that ends its next key wait first
// puts in the next medium.
#include <memory>
#include <string>
#include <vector>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/floppy_medium_entry.h"
#include "platform/host/media/medium_factory.h"
#include "platform/host/media/volume.h"
#include "platform/host/media/volume_compare.h"
#include "platform/host/media/volume_contents.h"

namespace host {

// Files and their data written to a diskette, as the status line tells of
// it while a command runs.
struct WrittenFigures {
  uint64_t files = 0;
  uint64_t file_bytes = 0;
};

// One diskette as the report at the end tells of it.
struct DisketteRecord {
  std::string name;  // as listed; with ", diskette N" after a change in a real drive
  bool inserted = false;
  bool written = false;
  // The disks whose writes it received, from 1; more than one is a merged
  // diskette, however it came back into the drive.
  std::vector<int> disks;
  // Listed, left unwritten while a medium listed after it was written.
  bool skipped = false;
  // With MediaUse::dry_run: every file and directory on it.
  std::vector<TreeEntry> tree;
  FsError count_error = FsError::none;  // when what it holds could not be counted
  // Its file system's damage and what to do, when the check on its insertion
  // found it damaged: it was never written.
  std::string damage;
  // Clusters in use that no file reaches, as an interrupted write leaves them.
  uint32_t lost_clusters = 0;
  uint64_t lost_bytes = 0;
  VolumeContents contents;
  uint64_t free_bytes = 0;
  // A write or flush failed and no retry wrote everything again: what it
  // holds is what the report read from it, not what the program wrote.
  bool write_failed = false;
  // The failed changes could not be taken back either: it may hold these
  // files damaged.
  bool damaged = false;
  std::vector<std::string> damaged_files;
  // Read past the host's cache after the last flush, its tables or root
  // directory are not those written.
  bool differs_from_written = false;
};

struct DriveSetup {
  bool changer = true;  // off: diskettes change by Ctrl-F4 only
  // How many disks the program makes, one a key wait apart; the wait after
  // the last one ends the program with that diskette in the drive.
  int disks = 1;
  MediaUse use = MediaUse::write;
};

// What --verify found on one medium.
struct MediumCheck {
  std::string name;        // as listed
  std::vector<int> disks;  // the disks it should hold: those the build wrote on its blank
  bool inserted = false;
  FsError error = FsError::none;  // when it could not be read
  TreeDifferences differences;
  uint64_t files = 0;  // on the blank
};

class FloppyDrive {
 public:
  // Opens (and, but for a dry run, locks) every medium of the list up front,
  // each once however often it is listed, makes the ":new" ones and checks
  // them all, so that a medium that cannot be used stops the machine before
  // anything is written.
  static std::unique_ptr<FloppyDrive> open(const std::vector<FloppyMediumEntry>& media,
                                           const DriveSetup& setup, std::string* error);
  ~FloppyDrive();
  // A machine that cannot start takes back the ":new" images this drive made.
  void remove_made_images();

  bool has_medium() const;
  bool write_protected() const;
  // The current medium's file system, mounted on first use; nullptr with
  // not_ready when the drive is empty, or the mount's error.
  Volume* volume(FsError* error);
  // The same when it is mounted already; else nullptr.
  Volume* mounted() { return mounted_.get(); }
  // The current medium as sectors; nullptr for a folder or an empty drive.
  FloppyImage* image();

  // Before a retry: the image may have been made writable meanwhile.
  void recheck_write_protection() {
    if (FloppyImage* current = image()) current->try_writable();
  }

  // The machine gave up control (a key wait, a command about to run): another
  // program may have written the medium meanwhile, since nothing stops one
  // that takes no lock. Before its next use the mounted volume is compared
  // with the medium, and on a difference dropped as at a diskette change
  // (without writing anything) and mounted anew; else what it holds of the
  // directories is read anew.
  void check_medium_before_next_use() { check_pending_ = true; }

  // Ejects the medium (flushing what was written) and inserts the next
  // entry; after the last one the drive stays empty, then the first comes.
  void next_medium();

  // Something was written to the diskette in the drive; `written` is what
  // it adds of files and their data (nothing for directories and tables).
  void note_write(WrittenFigures written = {});
  // What the diskette in the drive holds so far: as last counted, with what
  // was written since.
  WrittenFigures written_so_far() const;
  // A write or flush to the diskette in the drive failed and was not retried
  // through; `undone`: its changes were taken back, else it may hold
  // `files` damaged.
  void note_failed_write(bool undone, const std::vector<std::string>& files);
  // Around each of the program's key waits. The changer is armed for the
  // wait when the program wrote since the last one and a medium is left to
  // insert; then end_key_wait inserts it, unless the diskette was changed
  // by hand during the wait.
  void begin_key_wait();
  // `after_a_disk`: the program finished a disk before the wait (its last
  // command succeeded), rather than stopped on a failure.
  void end_key_wait(bool after_a_disk);
  // After end_key_wait: the wait followed a disk that is not the last, and
  // the diskette just written is still in the drive (not changed by hand,
  // no other medium inserted, or the one inserted is the same diskette).
  // The key that ended it is held; the next one ends it for good, and on a
  // real drive reads the diskette afresh, in case it was changed meanwhile.
  bool holds_key() const { return held_; }
  void end_held_key_wait();
  // During an armed wait, the medium the next key inserts; else "".
  std::string changer_inserts() const;
  // What stands on the status line about this drive's diskettes ("VORKA1.img
  // gets a second disk"), until the end of the next key wait; else "".
  const std::string& warning() const { return warning_; }
  // The disk being written, from 1: key waits ended after writes, plus one.
  int disk() const { return disks_finished_ + 1; }
  // Written since the last key wait ended.
  bool written_since_wait() const { return written_since_wait_; }
  // The diskette in the drive as the report tells of it, counted where written.
  DisketteRecord diskette_in_drive();
  // A diskette got the writes of two disks, or one was skipped.
  bool merged_or_skipped() const;

  // The disk change line: set by an insertion, cleared by the first access
  // that reports it.
  bool change_line() const { return change_line_; }
  void clear_change_line() { change_line_ = false; }

  // Counts medium changes; files opened on one medium check it before each access.
  uint64_t generation() const { return generation_; }

  // "disk 2 of 3, VORKA2.img", "no diskette"
  std::string describe() const;
  // The entry of the list in the drive, from 0; the list's length when the
  // drive was left empty after its last entry.
  size_t entry() const { return slot_; }
  // The current medium as the machine's options name it; empty for none.
  std::string medium_path() const { return slot_ < slots_.size() ? slots_[slot_].listed.path : ""; }
  // Makes what was written durable, with no one to ask what to do when that
  // fails: the diskette then notes the failed write.
  void flush();

  // Every diskette listed or seen, in the order of the list, with what each
  // holds. `from_medium` (at the end of the run): counted again, past the
  // host's cache, where written since it was last counted; else (a report
  // kept ready for a signal) the one in the drive has the figures of what
  // was written to it, without reading it again.
  std::vector<DisketteRecord> diskettes(bool from_medium = true);
  // With MediaUse::verify: each medium against the blank the build wrote for it.
  std::vector<MediumCheck> verify();

 private:
  struct Diskette {
    DisketteRecord record;
    bool written_since_wait = false;
    bool counted = false;
    WrittenFigures written_since_count;
  };
  // One image, device or folder, shared by every entry that names it.
  struct Medium {
    std::string path;
    bool folder = false;
    std::unique_ptr<FloppyImage> image;  // for image files and block devices
    bool open = true;                    // false after a reopen failed
    std::string unavailable;             // why
    bool inserted_before = false;
    std::vector<Diskette> diskettes;  // the last is the one it holds
    // Its first sectors when it last left the drive, to tell whether the same
    // diskette comes back; taken at the start of a key wait, before the
    // operator can change diskettes in a real drive.
    std::vector<uint8_t> ejected_sectors;
    bool ejected_sectors_current = false;
    // A dry run's copy of a real drive's diskette: its first sectors as read
    // from the drive, to tell whether another was put in.
    std::vector<uint8_t> device_sectors;
    // MediaUse::verify: the medium, only read; or a folder at `path`.
    std::unique_ptr<FloppyImage> given;
    bool given_folder = false;
    Diskette& current() { return diskettes.back(); }
  };
  struct Slot {
    FloppyMediumEntry listed;
    Medium* medium = nullptr;  // nullptr: no diskette
  };

  // The wait's last steps, once its key is not held.
  void finish_key_wait();
  // A medium put in again: true when it holds another diskette now.
  bool reread(Medium& medium, const FloppyMediumEntry& listed);
  // Listed media before the current one's first entry that nothing was written on.
  std::vector<Medium*> skipped_before_current() const;
  static bool ever_written(const Medium& medium);
  // Listed media left unwritten while one listed after them was written.
  std::vector<const Medium*> skipped_media() const;

  Medium* medium() const { return slot_ < slots_.size() ? slots_[slot_].medium : nullptr; }
  bool medium_ready() const;
  // Makes `slot` the drive's, as putting in a diskette does.
  void insert(size_t slot);
  // The slot the changer would insert now, or slots_.size() for none.
  size_t changer_target() const;
  void count(Medium& medium, Diskette& diskette);
  // Counts what the diskette in the drive holds and notes how it begins,
  // while it is still the one the program wrote.
  void take_stock();
  // Checks the file system of the diskette put in, as at start: a damaged one
  // stays out of use, as a medium that cannot be opened does.
  void check_file_system(Medium& medium);

  std::vector<std::unique_ptr<Medium>> media_;
  std::vector<std::string> made_;  // the ":new" images made by open
  std::vector<Slot> slots_;
  size_t slot_ = 0;  // slots_.size(): empty after the last entry
  bool changer_ = true;
  MediaUse use_ = MediaUse::write;
  std::vector<std::unique_ptr<FloppyImage>> retired_images_;
  // The key wait in progress: where the changer goes, and the state at its start.
  size_t armed_target_ = 0;
  bool armed_ = false;
  bool held_ = false;
  int disks_ = 0;
  int disks_finished_ = 0;
  bool written_since_wait_ = false;  // on any of its diskettes
  std::string warning_;
  bool warning_seen_at_wait_ = false;
  uint64_t wait_generation_ = 0;
  Medium* wait_medium_ = nullptr;
  size_t wait_diskette_ = 0;

  // Keeps the mounted volume unused among the ejected ones, its cache dropped.
  void retire_volume();

  std::unique_ptr<Volume> mounted_;
  // Volumes of ejected media stay alive, unused, so that a file still open
  // on one never points at freed memory.
  std::vector<std::unique_ptr<Volume>> ejected_;
  uint64_t generation_ = 0;
  bool change_line_ = true;
  bool check_pending_ = false;
};

}  // namespace host
