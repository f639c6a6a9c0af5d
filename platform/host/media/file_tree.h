#pragma once
// A tree of host files and folders, as the home reaches them: the directories
// and files a folder volume (host_directory_volume) is made of. The volume
// decides what DOS sees; the tree only lists, reads and writes host names.
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/media/volume.h"

namespace host {

// A symbolic link that stays inside the tree is the file or directory it
// leads to; one that leads out of the tree, or to nothing (round in a loop
// included), is never followed.
enum class TreeKind { absent, file, directory, other, link_out, link_broken };

struct TreeStatus {
  TreeKind kind = TreeKind::absent;
  uint64_t size_bytes = 0;
  std::time_t modified = 0;
  bool link = false;  // reached through a symbolic link
  // Which directory this is, so that a link back to a directory above it is
  // told (0 when the tree cannot say).
  uint64_t device = 0;
  uint64_t inode = 0;
  // When the host last changed it (any change: its entries, for a
  // directory), in ns; 0 when the tree cannot say.
  int64_t changed_ns = 0;
};

// A new host file being written; it stays where it was made until renamed.
class TreeFileWriter {
 public:
  virtual ~TreeFileWriter() = default;
  virtual FsError write(std::span<const uint8_t> data) = 0;
  // Sets the file's modification time and closes it; write_fault or
  // disk_full when the host reports a late error.
  virtual FsError finish(std::time_t modified) = 0;
};

// An open directory of the tree. Names are single host names, never paths;
// a symbolic link is followed only where it stays inside the tree.
class TreeDirectory {
 public:
  virtual ~TreeDirectory() = default;
  // Every name in the directory but "." and "..", in any order.
  virtual FsError names(std::vector<std::string>* names) = 0;
  virtual TreeStatus status(const std::string& name) = 0;
  virtual TreeStatus own_status() = 0;
  // access_denied or path_not_found when it cannot be opened.
  virtual FsError open_directory(const std::string& name,
                                 std::unique_ptr<TreeDirectory>* directory) = 0;
  // A regular file, or not_found (access_denied when the host says so).
  virtual FsError open_file(const std::string& name, std::unique_ptr<FileReader>* reader) = 0;
  virtual FsError make_directory(const std::string& name, std::time_t modified) = 0;
  // A new file that no entry held: `exists` when one does.
  virtual FsError create_file(const std::string& name, std::unique_ptr<TreeFileWriter>* writer) = 0;
  // Renames `from` to `to`; without `replace`, access_denied when `to` exists.
  // A link at `to` is replaced itself, never what it leads to.
  virtual FsError rename(const std::string& from, const std::string& to, bool replace) = 0;
  virtual void remove_file(const std::string& name) = 0;
  // Bytes an unprivileged writer may still use where the directory lies.
  virtual bool available_bytes(uint64_t* bytes) = 0;
  // Pushes everything written on the directory's file system to its medium.
  virtual FsError sync() = 0;
  // Pushes the directory's own entries (renames, new entries) to its medium.
  virtual FsError sync_entries() = 0;
};

class FileTree {
 public:
  virtual ~FileTree() = default;
  // The tree's top, opened anew each time; nullptr when it cannot be.
  virtual std::unique_ptr<TreeDirectory> open_root() = 0;
  // Who writes temporary files here, and whether a writer has ended.
  virtual long process_id() const = 0;
  virtual bool process_ended(long id) const = 0;
};

// The home defines this: the folder at `path` as a tree. Fails, with
// `*error` set to one line, when `path` is not a folder that can be opened.
std::unique_ptr<FileTree> open_file_tree(const std::string& path, std::string* error);

}  // namespace host
