#pragma once
// A host directory as a DOS volume: a CD-ROM drive over an unpacked or mounted
// CD (read-only), a hard disk, or a folder standing in for a diskette.
//
// The folder is the home's file tree (file_tree.h: on the terminal a walk of
// the host's folders that follows a symbolic link only where it stays inside
// the tree, on the web the files given to the page). Regular files and
// directories are visible; a name that is not a valid 8.3 name is seen under
// a generated short name (short_names.h), the same one for the whole run.
// Look-up is case-insensitive. New entries get the upper-case name. A file is
// written as a hidden temporary file beside it; its commit makes it visible
// on the volume at once and on the host at complete_commits: its data made
// durable, then renamed into place, then its directory flushed.
#include <memory>
#include <string>
#include <vector>

#include "platform/host/media/file_tree.h"
#include "platform/host/media/volume.h"

namespace host {

// Opens `path` as a volume. With `writable` false every write gives
// access_denied. Fails, with `*error` set to one line, when `path` is not a
// directory that can be opened.
std::unique_ptr<Volume> open_host_directory(const std::string& path, bool writable,
                                            std::string* error);

// The same over a tree already open.
std::unique_ptr<Volume> host_directory_volume(std::unique_ptr<FileTree> tree, bool writable);

// A folder standing in for a diskette: as open_host_directory, and, when
// writable, first removes the temporary files that runs killed while writing
// left anywhere in it (those of processes no longer running).
std::unique_ptr<Volume> open_folder_diskette(const std::string& path, bool writable,
                                             std::string* error);

// A CD folder: as open_host_directory, read-only, with what of it DOS does
// not see in `*left_out`, and why, one line each: "lib/outside.h: a symbolic
// link that leads out of the folder, not followed", with the path inside the
// folder, in byte order. The walk that finds them lists every directory for
// the volume, which lists one again only where it has changed since.
std::unique_ptr<Volume> open_cd_folder(const std::string& path, std::vector<std::string>* left_out,
                                       std::string* error);

}  // namespace host
