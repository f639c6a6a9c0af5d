#pragma once
// Keys from the bytes a terminal sends, or a file, a pipe or a script of
// them, decoded the same way in every case.
#include <cstdint>
#include <string>

#include "platform/host/machine/home.h"
#include "platform/host/vt/key_decoder.h"

namespace host {

class VtKeySource : public KeySource {
 public:
  // `terminal`: a person types at a terminal, which may pause inside an
  // escape sequence; else the bytes come from a file, a pipe or a script.
  explicit VtKeySource(bool terminal) : terminal_(terminal) {}

  Read read(int timeout_ms, PcKey* key) override;
  bool typed() const override { return terminal_; }

 protected:
  static constexpr int bytes_ended = -1;
  // Up to `size` bytes into `bytes`, waiting up to `timeout_ms` for the
  // first (as long as it takes when negative): their count, 0 when none came
  // in time, or `bytes_ended` once input has ended.
  virtual int read_bytes(int timeout_ms, uint8_t* bytes, int size) = 0;
  // More bytes after their end (a script given more).
  void resume() { ended_ = false; }

 private:
  bool terminal_;
  bool ended_ = false;
  KeyDecoder decoder_;
};

// The keys of a script (tests): its bytes, then the end of input.
class ScriptKeySource : public VtKeySource {
 public:
  explicit ScriptKeySource(std::string script = "")
      : VtKeySource(false), script_(std::move(script)) {}
  // More keys, for tests that feed a run step by step.
  void add(const std::string& more) {
    script_ += more;
    resume();
  }

 protected:
  int read_bytes(int timeout_ms, uint8_t* bytes, int size) override;

 private:
  std::string script_;
  size_t position_ = 0;
};

}  // namespace host
