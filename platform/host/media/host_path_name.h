#pragma once
// How the machine names a medium for short (the status line, its warnings):
// the last part of the host path it was given.
#include <string>

namespace host {

// What separates the parts of a host path: a name may hold any other
// character (a colon, a backslash on Linux).
#ifdef _WIN32
inline constexpr char host_path_separators[] = "/\\";
#else
inline constexpr char host_path_separators[] = "/";
#endif

// What follows the last '/' of `path` (on Windows, also the last '\' or a
// drive's colon). A device such as \\.\A: is named whole: its last part
// alone would be its drive letter.
std::string host_path_name(const std::string& path);

}  // namespace host
