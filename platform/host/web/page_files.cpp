// The page's files as the machine meets them outside its media: the folders
// and images the page put in the in-memory file system, through
// std::filesystem (../std_filesystem/). The page makes its blank diskettes
// itself.
#include <unistd.h>

#include "platform/host/std_filesystem/std_host_files.h"

namespace host {

HostFileStatus host_file_status(const std::string& path) { return std_host_file_status(path); }

// The page gives its diskettes as images; it never lists one to be made.
bool create_host_file(const std::string& path, uint64_t, std::string* error) {
  *error = path + ": cannot create: the page gives its diskettes as images";
  return false;
}

void remove_host_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace host
