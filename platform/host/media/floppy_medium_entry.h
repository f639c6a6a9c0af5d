#pragma once
// One entry of a diskette drive's list of media, as the options give it.
#include <cstdint>
#include <string>

namespace host {

struct FloppyMediumEntry {
  std::string path;  // empty: no diskette
  bool write_protect = false;
  uint32_t new_kb = 0;  // ":new[=KB]": made a blank diskette of that size when missing
  bool operator==(const FloppyMediumEntry&) const = default;
};

}  // namespace host
