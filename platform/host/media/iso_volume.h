#pragma once
// An ISO 9660 image (a CD-ROM) as a read-only DOS volume.
//
// The volume shows the plain ISO 9660 names, never Rock Ridge or Joliet ones:
// the version (";1") and a trailing dot are dropped, and names that are not
// valid 8.3 names are invisible. A damaged image fails as a damaged CD does:
// a file or directory whose data cannot be read stays listed and reading it
// gives sector_not_found, and so does reading a directory with a damaged or
// forged record. Nothing is read outside the image, and every operation takes
// bounded time and memory.
#include <memory>
#include <string>

#include "platform/host/media/volume.h"

namespace host {

// True when `path` carries the ISO 9660 volume descriptor signature.
bool looks_like_iso_image(const std::string& path);

// Opens the image file (or CD device) at `path`. Fails, with `*error` set to
// one line, when it cannot be read, is shorter than its volume, or holds no
// usable ISO 9660 file system.
std::unique_ptr<Volume> open_iso_image(const std::string& path, std::string* error);

}  // namespace host
