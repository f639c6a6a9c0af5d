#include "platform/host/machine/medium_list.h"

#include "platform/host/media/host_path_name.h"

namespace host {

namespace {

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether ":new=" at `at` starts the entry's size suffix: what follows it is
// the rest of the entry's last name. Else (a folder named "x:new=5") it is
// part of the path, which a Windows or a Linux path may hold.
bool new_size_suffix(const std::string& entry, size_t at) {
  return at != std::string::npos && at > 0 &&
         entry.find_first_of(host_path_separators, at) == std::string::npos;
}

}  // namespace

bool parse_floppy_media(const std::string& list, std::vector<FloppyMediumEntry>* media,
                        std::string* error) {
  media->clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    std::string entry =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    FloppyMediumEntry listed;
    if (ends_with(entry, ":ro")) {
      listed.write_protect = true;
      entry.resize(entry.size() - 3);
    }
    if (ends_with(entry, ":new")) {
      listed.new_kb = 1440;
      entry.resize(entry.size() - 4);
    } else if (const size_t suffix = entry.rfind(":new="); new_size_suffix(entry, suffix)) {
      const std::string size = entry.substr(suffix + 5);
      if (size.empty() || size.size() > 4 ||
          size.find_first_not_of("0123456789") != std::string::npos) {
        *error = entry + ": expected a size in KB after \":new=\"";
        return false;
      }
      listed.new_kb = static_cast<uint32_t>(std::stoul(size));
      entry.resize(suffix);
    }
    // "FILE:ro:new" as "FILE:new:ro".
    if (listed.new_kb != 0 && !listed.write_protect && ends_with(entry, ":ro")) {
      listed.write_protect = true;
      entry.resize(entry.size() - 3);
    }
    listed.path = entry;
    media->push_back(listed);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace host
