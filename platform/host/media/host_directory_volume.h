#pragma once
// A host directory as a DOS volume: a CD-ROM drive over an unpacked or mounted
// CD (read-only), a hard disk, or a folder standing in for a diskette.
//
// Everything stays inside the directory: paths are walked from a descriptor
// of the root one component at a time, never following symbolic links. Only
// regular files and directories with valid 8.3 names are visible; look-up is
// case-insensitive, and where several host names fold to one DOS name the
// first in byte order is the one seen. New entries get the upper-case name.
//
// The home defines these: the terminal's walk of the host's folders
// (terminal/host_directory_volume.cpp), which the web compiles too, over the
// page's in-memory file system.
#include <memory>
#include <string>

#include "platform/host/media/volume.h"

namespace host {

// Opens `path` as a volume. With `writable` false every write gives
// access_denied. Fails, with `*error` set to one line, when `path` is not a
// directory that can be opened.
std::unique_ptr<Volume> open_host_directory(const std::string& path, bool writable,
                                            std::string* error);

// A folder standing in for a diskette: as open_host_directory, and, when
// writable, first removes the temporary files that runs killed while writing
// left anywhere in it (those of processes no longer running).
std::unique_ptr<Volume> open_folder_diskette(const std::string& path, bool writable,
                                             std::string* error);

}  // namespace host
