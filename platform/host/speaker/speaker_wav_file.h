#pragma once
// --speaker-wav: what the speaker played, written as a WAV file when the
// process ends.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/speaker/speaker_recording.h"

namespace host {

class SpeakerWavFile : public SpeakerRecording {
 public:
  // Opened at start, so that a path that cannot be written stops the run
  // before anything does; nullptr, with a one-line `*error`, when it cannot.
  static std::unique_ptr<SpeakerWavFile> open(const std::string& path, std::string* error);
  ~SpeakerWavFile() override;
  SpeakerWavFile(const SpeakerWavFile&) = delete;
  SpeakerWavFile& operator=(const SpeakerWavFile&) = delete;

  // Replaces what the file held with the recording.
  std::string finish(uint64_t end_us) override;

 private:
  SpeakerWavFile(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}

  std::string path_;
  std::FILE* file_;
};

// The file's handling, which each home that writes host files defines over
// its own calls.
// `path` opened to append, so that what it holds stays until the recording
// is written: every write goes to the end, which is then its start. nullptr,
// with errno set, when it cannot be.
std::FILE* open_speaker_wav_file(const std::string& path);
// `file` cut to nothing before the recording goes in: 0, or an errno value.
// A file that cannot be cut short (a device, a pipe) is written as it is: 0.
int empty_speaker_wav_file(std::FILE* file);

}  // namespace host
