#pragma once
// The line the machine shows under the PC's screen: its drives and a hint,
// or a warning that must be seen (a held key, a merged diskette). Where the
// terminal has no row to spare, only a warning is shown, over the screen's
// bottom row, and only while it stands.
#include <string>

namespace host {

struct StatusLine {
  std::string text;  // UTF-8
  bool warning = false;
  // The drives and their media alone, for a home that words its own hint.
  std::string drives;
  bool operator==(const StatusLine&) const = default;
};

}  // namespace host
