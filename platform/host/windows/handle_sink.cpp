/*
 * Decides once, at construction, whether the handle is a console, then sends each write either as
 * UTF-16 characters or as raw bytes.
 */
#include "platform/host/windows/handle_sink.h"

#include "platform/host/windows/wide_text.h"

namespace host {

HandleSink::HandleSink(HANDLE handle) : handle_(handle) {
  DWORD mode = 0;
  console_ =
      handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void HandleSink::write(std::string_view bytes) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (console_) {
    const std::wstring wide = wide_text(bytes);
    // One call may take only part of the text, so `done` advances by what was taken; zero progress
    // ends the loop, which would otherwise never finish.
    for (size_t done = 0; done < wide.size(); done += written)
      if (!WriteConsoleW(handle_, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                         &written, nullptr) ||
          written == 0)
        return;
    return;
  }
  for (size_t done = 0; done < bytes.size(); done += written)
    if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr) ||
        written == 0)
      return;
}

}  // namespace host
