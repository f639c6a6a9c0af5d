#pragma once
// The list a diskette drive's option gives: "MEDIUM[:new[=KB]][:ro],..." A
// host path may hold colons (a Windows drive, a Linux folder "a:b"): the
// suffixes count only at the very end of an entry, and ":new=" only in its
// last name.
#include <string>
#include <vector>

#include "platform/host/media/floppy_medium_entry.h"

namespace host {

// The entries of `list`, comma-separated; an empty entry is no diskette.
// False, with `*error` set to one line, for a size that is no number.
bool parse_floppy_media(const std::string& list, std::vector<FloppyMediumEntry>* media,
                        std::string* error);

}  // namespace host
