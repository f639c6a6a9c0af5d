/*
 * Starts a hosted machine from command line options, with scripted input, tracing and a recorded
 * speaker, and reads its screen back as cells or text. The key source and speaker are handed to
 * the machine as pointers, so they must exist before it starts and outlive it. Running a program
 * turns the exception that ends the hosted process back into an exit status.
 */
#include "support/test_machine.h"

#include <stdexcept>

#include "builder/build_run.h"
#include "platform/host/command_line/command_line.h"
#include "platform/interpreter.h"

namespace test {

namespace {

std::unique_ptr<host::Machine> start(const std::vector<std::string>& options, host::MachineIo io,
                                     host::SpeakerSink& speaker) {
  // The first entry takes the program name's place; the others point into `options`, which must
  // stay unchanged during parsing.
  std::vector<const char*> argv{"vorka-builder"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  host::MachineOptions parsed;
  std::string error;
  // Bad options and a failed start both throw with the reported error, so a TestMachine that
  // exists has a machine.
  if (!host::parse_command_line(static_cast<int>(argv.size()), argv.data(), &parsed, &error))
    throw std::runtime_error(error);
  io.scripted = true;
  io.trace = true;
  io.speaker = &speaker;
  std::unique_ptr<host::Machine> machine = host::start_machine(parsed, io, &error);
  if (!machine) throw std::runtime_error(error);
  return machine;
}

}  // namespace

TestMachine::TestMachine(const std::vector<std::string>& options, const std::string& keys)
    : script_(std::make_unique<host::ScriptKeySource>(keys)) {
  host::MachineIo io;
  io.key_source = script_.get();
  machine_ = start(options, io, speaker_);
}

// Leaves `script_` empty, so add_keys belongs to machines made from a key string.
TestMachine::TestMachine(const std::vector<std::string>& options, host::KeySource& keys) {
  host::MachineIo io;
  io.key_source = &keys;
  machine_ = start(options, io, speaker_);
}

// Cells lie row after row from index 0: row 1, column 1 is cell 0, and row 2, column 1 is cell
// `columns`.
uint16_t TestMachine::cell(int row, int column) const {
  return machine_->video().cell((row - 1) * host::VideoAdapter::columns + (column - 1));
}

// The low byte of a cell is its character: 0x1F41 gives 'A'.
std::string TestMachine::text(int row, int first_column, int last_column) const {
  std::string result;
  for (int column = first_column; column <= last_column; ++column)
    result += static_cast<char>(cell(row, column) & 0xFF);
  return result;
}

std::string TestMachine::trimmed(int row, int first_column, int last_column) const {
  std::string result = text(row, first_column, last_column);
  // On a blank row the search returns npos, and adding 1 wraps to 0, so the whole text is erased.
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

std::array<uint16_t, host::VideoAdapter::cells> TestMachine::screen() const {
  return machine_->video().all_cells();
}

// Catches only ProcessExit; other exceptions reach the test.
int run_to_exit(const std::function<void()>& body) {
  try {
    body();
  } catch (const host::ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

int run_program_to_exit() {
  // A status returned by program_entry goes through end_process, like an exit from deeper inside.
  return run_to_exit([] { end_process(program_entry()); });
}

}  // namespace test
