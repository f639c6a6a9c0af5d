/*
 * Keeps the output file open for the whole run while events gather in memory through the base
 * class. finish() then empties the file, writes the recording and closes it, returning an empty
 * string or a one-line error.
 */
#include "platform/host/speaker/speaker_wav_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

namespace {

// The recording's bytes into the file; its error state tells of a failure.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void write(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), file_); }

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<SpeakerWavFile> SpeakerWavFile::open(const std::string& path, std::string* error) {
  std::FILE* file = open_speaker_wav_file(path);
  if (file == nullptr) {
    *error = "--speaker-wav " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<SpeakerWavFile>(new SpeakerWavFile(path, file));
}

SpeakerWavFile::~SpeakerWavFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string SpeakerWavFile::finish(uint64_t end_us) {
  if (file_ == nullptr) return "";
  // Taking the pointer out makes a second finish() do nothing and leaves the destructor nothing to
  // close.
  std::FILE* file = std::exchange(file_, nullptr);
  const int empty_error = empty_speaker_wav_file(file);
  bool written = empty_error == 0;
  if (written) {
    FileSink sink(file);
    write_speaker_wav(sink, events(), end_us);
    written = std::ferror(file) == 0;
  }
  // Saved before fclose, which can change errno; fclose's own error is reported only when the
  // writing went well.
  const int write_error = empty_error != 0 ? empty_error : errno;
  if (std::fclose(file) == 0 && written) return "";
  return "cannot write " + path_ + ": " + std::strerror(written ? errno : write_error);
}

}  // namespace host
