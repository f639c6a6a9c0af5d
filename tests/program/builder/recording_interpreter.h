#pragma once
// A command interpreter of a test's own on drive C:, named by COMSPEC: it
// records every command it is given, with what the screen showed then, and
// ends with the exit code the test chooses.
#include <functional>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace test_support {

class RecordingInterpreter {
 public:
  // `c_drive` is the host folder of drive C:.
  RecordingInterpreter(test::TestMachine& pc, const std::string& c_drive);

  // The exit code for the next commands; or a choice by command text.
  void answer(int exit_code) {
    choose_ = [exit_code](const std::string&) { return exit_code; };
  }
  void answer(std::function<int(const std::string&)> choose) { choose_ = std::move(choose); }

  const std::vector<std::string>& commands() const { return commands_; }
  // Screen rows (index 0 is row 1) at the moment of each command.
  const std::vector<std::vector<std::string>>& screens() const { return screens_; }

 private:
  test::TestMachine& pc_;
  std::function<int(const std::string&)> choose_;
  std::vector<std::string> commands_;
  std::vector<std::vector<std::string>> screens_;
};

}  // namespace test_support
