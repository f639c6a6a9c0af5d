// The --speaker-wav file's handling over the host's file descriptors.
#include <unistd.h>

#include <cerrno>

#include "platform/host/speaker/speaker_wav_file.h"

namespace host {

std::FILE* open_speaker_wav_file(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

int empty_speaker_wav_file(std::FILE* file) {
  return ::ftruncate(fileno(file), 0) == 0 || errno == EINVAL ? 0 : errno;
}

}  // namespace host
