/*
 * Cuts a host path after its last separator, by the platform's rules.
 */
#include "platform/host/media/host_path_name.h"

namespace host {

std::string host_path_name(const std::string& path) {
#ifdef _WIN32
  // A further separator, as in \\?\C:\cd.iso, means no bare device: that path is cut to cd.iso.
  if (path.size() > 4 && path.compare(0, 2, "\\\\") == 0 && (path[2] == '.' || path[2] == '?') &&
      path[3] == '\\' && path.find_first_of("\\/", 4) == std::string::npos)
    return path;
  const size_t end = path.find_last_of(std::string(host_path_separators) + ":");
#else
  const size_t end = path.find_last_of(host_path_separators);
#endif
  // A path ending in a separator gives an empty name.
  return end == std::string::npos ? path : path.substr(end + 1);
}

}  // namespace host
