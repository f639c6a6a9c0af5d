#pragma once
// The machine's text is UTF-8; Windows' own calls take UTF-16.
#include <string>
#include <string_view>

namespace host {

// `text` as UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wide_text(std::string_view text);
// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_text(std::wstring_view text);

// What Windows says of its last error (GetLastError), as one line.
std::string last_error_text();
std::string error_text(unsigned long error);

}  // namespace host
