#pragma once
// A diskette drive of the hosted PC and the media that take turns in it:
// image files, block devices, folders standing in for a diskette, or none.
// Ctrl-F4 moves to the next medium, round the list.
#include <memory>
#include <string>
#include <vector>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/volume.h"

namespace host {

struct FloppyMediumEntry {
  std::string path;  // empty: no diskette
  bool write_protect = false;
};

// "IMG[:ro]" entries of a --floppy list; an empty entry is no diskette.
std::vector<FloppyMediumEntry> parse_floppy_media(const std::string& list);

class FloppyDrive {
 public:
  // Opens (and locks) every medium of the list up front, so that a medium
  // that cannot be used stops the machine before anything is written.
  static std::unique_ptr<FloppyDrive> open(const std::vector<FloppyMediumEntry>& media,
                                           std::string* error);
  ~FloppyDrive();

  bool has_medium() const { return !media_[index_].listed.path.empty(); }
  bool write_protected() const;
  // The current medium's file system, mounted on first use; nullptr with
  // not_ready when the drive is empty, or the mount's error.
  Volume* volume(FsError* error);
  // The current medium as sectors; nullptr for a folder or an empty drive.
  FloppyImage* image() { return media_[index_].image.get(); }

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

  // Ejects the medium (syncing what was written) and inserts the next.
  void next_medium();
  // The disk change line: set by an insertion, cleared by the first access
  // that reports it.
  bool change_line() const { return change_line_; }
  void clear_change_line() { change_line_ = false; }

  // Counts medium changes; files opened on one medium check it before each access.
  uint64_t generation() const { return generation_; }

  // "disk 2 of 3, VORKA2.img", "no diskette"
  std::string describe() const;
  // The current medium as the machine's options name it; empty for none.
  const std::string& medium_path() const { return media_[index_].listed.path; }
  void flush();

 private:
  struct Medium {
    FloppyMediumEntry listed;
    std::unique_ptr<FloppyImage> image;  // for image files and block devices
  };
  // Keeps the mounted volume unused among the ejected ones, its cache dropped.
  void retire_volume();

  std::vector<Medium> media_;
  size_t index_ = 0;
  std::unique_ptr<Volume> mounted_;
  // Volumes of ejected media stay alive, unused, so that a file still open
  // on one never points at freed memory.
  std::vector<std::unique_ptr<Volume>> ejected_;
  uint64_t generation_ = 0;
  bool change_line_ = true;
  bool check_pending_ = false;
};

}  // namespace host
