// The --speaker-wav file's handling over the C runtime's Windows files.
#include <io.h>

#include <cerrno>

#include "platform/host/speaker/speaker_wav_file.h"
#include "platform/host/windows/wide_text.h"

namespace host {

// The wide path, so that any name opens whatever the code page.
std::FILE* open_speaker_wav_file(const std::string& path) {
  return _wfopen(wide_text(path).c_str(), L"ab");
}

int empty_speaker_wav_file(std::FILE* file) {
  const errno_t cut = _chsize_s(_fileno(file), 0);
  return cut == EINVAL || cut == EBADF ? 0 : cut;
}

}  // namespace host
