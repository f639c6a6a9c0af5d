/*
 * Cuts a text at each CR LF; a last line without one is kept, and an empty text gives none.
 */
#include "support/dos_text.h"

namespace test_support {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace test_support
