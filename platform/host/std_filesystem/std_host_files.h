#pragma once
// Host files through std::filesystem, for the homes whose files it reaches
// (the terminal, Windows, the page's in-memory files): they define the rest
// of media/host_files.h, making files and what std::filesystem cannot see.
#include <string>

#include "platform/host/media/host_files.h"

namespace host {

// What host_file_status says of a path std::filesystem can examine.
HostFileStatus std_host_file_status(const std::string& path);

}  // namespace host
