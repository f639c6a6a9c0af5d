/*
 * Converts between UTF-8 and UTF-16 by asking Windows for the length first and then filling a
 * string of that size. Error messages are fetched as UTF-16, tidied to one line and returned as
 * UTF-8.
 */
#include "platform/host/windows/wide_text.h"

#include <windows.h>

namespace host {

std::wstring wide_text(std::string_view text) {
  // Windows reports a length of 0 as a failure, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With an explicit size no terminator is counted: the two bytes of "é" give a length of 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_text(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string error_text(unsigned long error) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER, Windows stores a pointer to its own memory in `message`, to be released
  // with LocalFree. Inserts are ignored because no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text(message != nullptr ? message : L"", length);
  if (message != nullptr) LocalFree(message);
  // One line, without the full stop and line end Windows puts after it.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                           text.back() == L' '))
    text.pop_back();
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  // A code without a message still gives text, such as "error 12345".
  return text.empty() ? "error " + std::to_string(error) : utf8_text(text);
}

std::string last_error_text() { return error_text(GetLastError()); }

}  // namespace host
