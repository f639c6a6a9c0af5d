#include "platform/host/windows/speaker_wav_file.h"

#include <io.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/windows/wide_text.h"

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
  // Opened to append, so that what the file holds stays until the recording
  // is written: every write goes to the end, which is then its start. The
  // wide path, so that any name opens whatever the code page.
  std::FILE* file = _wfopen(wide_text(path).c_str(), L"ab");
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
  std::FILE* file = std::exchange(file_, nullptr);
  // A file that cannot be cut short (a device, a pipe) is written as it is.
  const errno_t cut = _chsize_s(_fileno(file), 0);
  const bool emptied = cut == 0 || cut == EINVAL || cut == EBADF;
  bool written = emptied;
  if (emptied) {
    FileSink sink(file);
    write_speaker_wav(sink, events(), end_us);
    written = std::ferror(file) == 0;
  }
  const int write_error = emptied ? errno : cut;
  if (std::fclose(file) == 0 && written) return "";
  return "cannot write " + path_ + ": " + std::strerror(written ? errno : write_error);
}

}  // namespace host
