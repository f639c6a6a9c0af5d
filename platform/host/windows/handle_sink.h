#pragma once
// Bytes to a Windows handle: standard error's report, standard output when
// it is redirected. A console gets the UTF-8 text as characters; a file or a
// pipe gets the bytes as they are.
#include <windows.h>

#include "platform/host/machine/home.h"

namespace host {

class HandleSink : public ByteSink {
 public:
  explicit HandleSink(HANDLE handle);
  // Writes all of `bytes`; what cannot be written is lost, as on DOS.
  void write(std::string_view bytes) override;
  bool is_console() const { return console_; }

 private:
  HANDLE handle_;
  bool console_;
};

}  // namespace host
