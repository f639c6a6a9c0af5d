#include "platform/host/machine/exit_messages.h"

namespace host {

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 when it is
// no complete character of more than one byte.
size_t multibyte_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    const size_t length = multibyte_length(text.substr(i));
    // U+0080 to U+009F are the C1 controls.
    const bool c1 =
        length == 2 && text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length > 0 && !c1) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    // Each byte of a C1 control, and a lone control byte, as "\xHH".
    for (const size_t end = i + (c1 ? 2 : 1); i < end; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (!c1 && byte >= 0x20 && !(byte >= 0x7F && byte < 0xA0)) {
        shown += static_cast<char>(byte);
        continue;
      }
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    }
  }
  return shown;
}

std::string exit_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "vorka-builder: " + printable(line) + "\n";
  return text;
}

}  // namespace host
