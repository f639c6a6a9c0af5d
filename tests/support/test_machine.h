#pragma once
// A hosted PC for in-process tests: configured with the machine's own
// options, keys from a script, standard output captured, hardware traced.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/speaker/speaker_recording.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/host/vt/vt_key_source.h"

namespace test {

// Runs `body`; returns the exit status when the process ends inside it, or
// -1 when it returns.
int run_to_exit(const std::function<void()>& body);
// The whole program, as main() runs it, on the machine started last.
int run_program_to_exit();

class TestMachine {
 public:
  explicit TestMachine(const std::vector<std::string>& options = {}, const std::string& keys = "");
  // Keys from `keys`, which outlives the machine.
  TestMachine(const std::vector<std::string>& options, host::KeySource& keys);

  host::Machine& machine() { return *machine_; }
  // What the speaker played so far.
  const std::vector<host::SpeakerEvent>& speaker_events() const { return speaker_.events(); }
  // More keys for a machine of a key script.
  void add_keys(const std::string& keys) { script_->add(keys); }
  const std::vector<host::TraceEvent>& trace() const { return machine_->trace(); }
  const std::string& output() const { return machine_->standard_output().captured(); }

  // Screen coordinates from 1.
  uint16_t cell(int row, int column) const;
  uint8_t attribute(int row, int column) const {
    return static_cast<uint8_t>(cell(row, column) >> 8);
  }
  // The characters of a row (or part of one), as code page 437 bytes.
  std::string text(int row, int first_column = 1, int last_column = 80) const;
  // The same without trailing blanks.
  std::string trimmed(int row, int first_column = 1, int last_column = 80) const;
  std::array<uint16_t, host::VideoAdapter::cells> screen() const;

  int run(const std::function<void()>& body) { return run_to_exit(body); }
  int run_program() { return run_program_to_exit(); }

 private:
  std::unique_ptr<host::ScriptKeySource> script_;  // these outlive the machine
  host::SpeakerRecording speaker_;
  std::unique_ptr<host::Machine> machine_;
};

}  // namespace test
