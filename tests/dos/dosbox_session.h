#pragma once
// DOSBox sessions for the tests of the real-mode programs: DOSBox headless
// with a configuration of its own, a batch of runs, and what the test's DOS
// programs leave behind (RUNDUMP.COM's screens and return codes,
// RECORD.COM's command logs).
#include <map>
#include <string>
#include <vector>

#include "support/dos_text.h"
#include "support/temp_dir.h"

namespace dos_test {

std::string read_file(const std::string& path);
using test_support::lines_of;

// One snapshot of RUNDUMP.COM.
struct Screen {
  static constexpr size_t bytes = 4004;

  std::string cells;  // character, attribute, 2,000 times
  int mode = -1;
  int cursor_row = 0;  // from 1, as the program counts
  int cursor_column = 0;
  int drive = 0;

  explicit Screen(const std::string& snapshot);

  // Columns `first` to `last` of `row` as UTF-8.
  std::string text(int row, int first, int last) const;
  int attribute(int row, int column) const;

 private:
  static size_t cell(int row, int column);
};

// What one run of a program left: the screens before and after, its return code.
struct ProgramRun {
  Screen before{""};
  Screen after{""};
  int return_code = -1;               // exit code in the low byte, termination type in the high
  std::vector<std::string> commands;  // what RECORD.COM logged: directory, then tail
  std::string output;                 // standard output, when redirected
};

// A run of the session: its name (8.3), keys, the batch lines before it,
// and the program with its command tail.
struct RunPlan {
  std::string name;
  std::string keys;
  std::string setup;
  bool redirect_output = false;
  std::string program = "VORKABLD.COM";
  std::string input = "";  // standard input: the keys file when empty, else a device
};

using Runs = std::map<std::string, ProgramRun>;

// DOSBox headless, with a configuration of its own and a home folder to
// write in; `autoexec` runs as its startup batch and ends it.
void run_dosbox(const test_support::TempDir& folder, const std::string& machine,
                const std::string& autoexec);

// One session: C: holds the DOS programs, D: is the CD, A: the image when
// there is one; the runs of `plans` one after another, each through
// RUNDUMP.COM, then the batch lines of `epilogue`.
Runs run_session(const test_support::TempDir& folder, const std::string& machine,
                 const std::string& cd, const std::string& image, const std::vector<RunPlan>& plans,
                 const std::string& epilogue = "");

}  // namespace dos_test
