#pragma once
// The host's files and folders as the machine meets them outside its media:
// what a path names, where it really leads, what a folder holds, how a path
// in it is spelt, and a new file made (and taken back) for a diskette image.
// Each home defines these over its own files: the terminal over the host's
// file system, the page over the files it was given.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class HostFileKind {
  absent,      // nothing by that name
  unreadable,  // it cannot be examined (a folder on its way denies it)
  file,
  folder,
  device,  // a block device: a real diskette, a CD drive
  link,    // a symbolic link, as a folder's entry (host_file_status follows links)
  other,   // a pipe, a socket, a terminal
};

struct HostFileStatus {
  HostFileKind kind = HostFileKind::absent;
  uint64_t links = 0;  // a file's names (hard links)
  std::string error;   // absent or unreadable: why, as the host says it
};

// What `path` names, through symbolic links.
HostFileStatus host_file_status(const std::string& path);

// Where `path` really leads: every symbolic link and ".." resolved through
// the folders that exist, and a link to nothing yet followed to where it
// points (a file opened through it is made there). As the path of each
// folder on its way, from the root, and then its own: {"/", "/srv",
// "/srv/cd"}. Empty when that cannot be done.
std::vector<std::string> host_real_path(const std::string& path);

struct HostFolderEntry {
  std::string name;
  HostFileKind kind;  // of the entry itself: a symbolic link is a link
};

// The entries of the folder at `path` but "." and "..", in byte order of
// their names; none when it cannot be read.
std::vector<HostFolderEntry> host_folder_entries(const std::string& path);

// The path of `name` (a name, "..", or a relative path of names) inside
// `folder`, spelt as the host spells it, with "." and ".." taken out where
// that keeps its meaning and no separator at its end.
std::string host_path_in(const std::string& folder, const std::string& name);

// Makes `path` a new file of `size_bytes` zeros; never one that exists, nor
// where a symbolic link points. False, with `*error` set to one line naming
// `path`, when it cannot be made (a file it began is removed again).
bool create_host_file(const std::string& path, uint64_t size_bytes, std::string* error);

// Takes back a file that create_host_file made.
void remove_host_file(const std::string& path);

}  // namespace host
