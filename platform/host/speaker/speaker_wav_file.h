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

}  // namespace host
