#pragma once
// A file system as the hosted DOS sees it: a tree of 8.3 names. The DOS layer
// resolves drive letters, current directories, "." and ".." and checks names;
// a volume only ever receives canonical paths from its own root.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host {

// Components from the volume's root, each a canonical 8.3 name: upper case,
// "NAME" or "NAME.EXT". The root directory is the empty path.
using DosPath = std::vector<std::string>;

// Why an operation failed. The DOS layer turns these into DOS error codes and,
// for the medium-level ones, into the critical-error prompt.
enum class FsError {
  none,
  not_found,         // the last component does not exist
  path_not_found,    // a directory on the way does not exist or is a file
  exists,            // make_directory / create over an existing entry of the other kind
  is_directory,      // a file operation named a directory
  not_directory,     // a directory operation named a file
  access_denied,     // read-only medium (a CD, a read-only host folder)
  write_protected,   // the medium itself refuses writes (":ro", read-only image)
  disk_full,         // not enough free clusters; nothing was written
  directory_full,    // the root directory has no free entry
  not_ready,         // no medium
  sector_not_found,  // a sector beyond the medium
  read_fault,        // the medium could not be read
  write_fault,       // the medium could not be written
  corrupt,           // the file system structures make no sense
  medium_changed,    // the diskette was changed while a file on it was open
};

const char* describe(FsError error);

// DOS packed date and time (date: year-1980 << 9 | month << 5 | day;
// time: hour << 11 | minute << 5 | second / 2).
struct DosTimestamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

struct DirEntry {
  std::string name;  // canonical 8.3 name
  bool is_directory = false;
  uint64_t size = 0;
  DosTimestamp modified;
  bool hidden = false;  // hidden or system: DOS's searches for plain files pass it by
};

class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual uint64_t size() const = 0;
  // Reads up to buffer.size() bytes at `offset`; *got is 0 at the end.
  virtual FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) = 0;
};

// Figures of what a volume holds: its files, their bytes, its free space.
struct TreeFigures {
  uint64_t files = 0;
  uint64_t file_bytes = 0;
  uint64_t free_bytes = 0;
};

// A file being written. Nothing of it is visible on the volume until commit();
// a writer destroyed without commit() leaves the volume as it was (on a FAT
// medium at most unreferenced data in free clusters).
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Appends; the total must not exceed the size given to create_file.
  virtual FsError write(std::span<const uint8_t> data) = 0;
  // Makes the file visible with all data written. On a medium written in
  // place it reaches the medium when the volume next completes its commits,
  // as a folder's file reaches the host.
  virtual FsError commit() = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;
  // False for a CD-ROM or a write-protected medium.
  virtual bool writable() const = 0;
  // The root itself stats as a directory named "".
  virtual FsError stat(const DosPath& path, DirEntry* entry) = 0;
  // Entries of a directory, without "." and "..", in directory order.
  virtual FsError list(const DosPath& directory, std::vector<DirEntry>* entries) = 0;
  virtual FsError make_directory(const DosPath& path, DosTimestamp when) = 0;
  virtual FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) = 0;
  // Opens a file just written and settled, to verify it: on a diskette
  // written in place, its directory entry, its chain and its data are read
  // from the medium (on a real diskette past the host's cache), so that a
  // bad sector shows; not_found when the medium does not hold the tables and
  // root directory as written. Elsewhere as open_read.
  virtual FsError open_verify(const DosPath& path, std::unique_ptr<FileReader>* reader) {
    return open_read(path, reader);
  }
  // Creates or replaces a file of exactly `size` bytes. Space is checked
  // before anything is written: disk_full means nothing changed. A replaced
  // file keeps its old contents until the new one commits.
  virtual FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                              std::unique_ptr<FileWriter>* writer) = 0;
  virtual FsError free_bytes(uint64_t* bytes) = 0;
  // Makes every change so far visible on the medium, as complete_commits() does, and
  // durable there (fdatasync for images, fsync for devices).
  virtual FsError flush() = 0;
  // The end of one command's writes: makes the changes so far visible on the
  // medium together. On a medium written in place the file data and new
  // directories first, then the allocation tables, then the directory
  // entries, with a flush between each, so that a crash or a pulled diskette
  // leaves at most lost clusters, and a replaced file old or new; the last
  // entries become durable with the next flush. A folder makes the files
  // committed since the last call durable with one sync, then renames them.
  // An error means some of them are not there.
  virtual FsError complete_commits() { return FsError::none; }
  // After a write or flush failed: writes again everything written since
  // the last flush that succeeded, then flushes (the host may have dropped
  // any of it). Until this succeeds, what the medium holds is unknown.
  virtual FsError write_again() { return flush(); }
  // After Fail or Abort at a critical error: takes back every change not yet
  // completed, on the medium too, putting back and flushing what they wrote.
  // On failure the medium no longer takes writes, and `*files` names the
  // files it may then hold damaged.
  virtual FsError drop_unsettled(std::vector<std::string>* files) {
    files->clear();
    return FsError::none;
  }
  // Removes a file, as a change like any other: one that failed its verify.
  virtual FsError remove_file(const DosPath&) { return FsError::access_denied; }
  // What the volume holds as of its last completed commits, from what was
  // written rather than from a walk of its tree; false where it keeps no figures.
  virtual bool written_figures(TreeFigures*) { return false; }
  // Whether the medium itself, read past the host's cache, holds other file
  // system sectors than those written: after the last flush, a medium that
  // lost or altered writes.
  virtual bool differs_on_medium() { return false; }
  // Whether the medium no longer holds the file system structures this volume
  // last read or wrote there: another program changed it. Such a volume must
  // not be written again; the medium is mounted anew.
  virtual bool changed_on_medium() { return false; }
  // Forgets what it holds of the medium, but for changes not yet durable,
  // so that what is read next comes from the medium: after a critical error,
  // and when the diskette leaves the drive.
  virtual void drop_cache() {}
};

// A volume that is never written: a CD-ROM, the machine's own drive.
class ReadOnlyVolume : public Volume {
 public:
  bool writable() const override { return false; }
  FsError make_directory(const DosPath&, DosTimestamp) override { return FsError::access_denied; }
  FsError create_file(const DosPath&, uint64_t, DosTimestamp,
                      std::unique_ptr<FileWriter>*) override {
    return FsError::access_denied;
  }
  FsError free_bytes(uint64_t* bytes) override {
    *bytes = 0;
    return FsError::none;
  }
  FsError flush() override { return FsError::none; }
};

// Canonical 8.3 form of one DOS name component, or "" when it cannot be one:
// 1-8 name characters, optionally a dot and 1-3 extension characters, from
// the characters DOS allows in names; lower case folds to upper case.
std::string canonical_name(std::string_view name);

}  // namespace host
