/*
 * Runs DOS programs in DOSBox without a display and brings their results back to the host. A
 * session copies the programs into the folder that becomes drive C, writes a batch with one
 * command for each plan, and waits for DOSBox to end. It then reads the dump, log and output of
 * each plan by the plan's name. Screens are cut from the dumps and addressed by rows and columns
 * that count from 1.
 */
#include "dosbox_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/video/cp437.h"
#include "support/run_command.h"

namespace dos_test {

namespace {

namespace fs = std::filesystem;
using test_support::shell_quote;

const std::string dos_programs = VORKA_DOS_DIR;

const char* const programs[] = {"VORKABLD.COM", "VORKACMD.COM", "RECORD.COM", "RUNDUMP.COM",
                                "SERVICES.COM", "CASES.COM",    "VERIFY.COM"};

}  // namespace

// A file that cannot be opened gives an empty string, so a program that wrote nothing shows up in
// the comparisons of the test.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Screen::Screen(const std::string& snapshot) {
  // A snapshot of the wrong size leaves the members at their defaults.
  if (snapshot.size() != bytes) return;
  // 25 rows of 80 cells, two bytes each, are 4000 bytes. The cursor follows counted from 0 and is
  // moved to count from 1.
  cells = snapshot.substr(0, 4000);
  mode = static_cast<uint8_t>(snapshot[4000]);
  cursor_row = static_cast<uint8_t>(snapshot[4001]) + 1;
  cursor_column = static_cast<uint8_t>(snapshot[4002]) + 1;
  drive = static_cast<uint8_t>(snapshot[4003]);
}

// Both columns are included. On a screen without cells, at() throws instead of reading past the
// end.
std::string Screen::text(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += cp437_glyph(static_cast<uint8_t>(cells.at(cell(row, column))));
  return text;
}

int Screen::attribute(int row, int column) const {
  return static_cast<uint8_t>(cells.at(cell(row, column) + 1));
}

// The character byte comes first and its attribute next. Row 2, column 3 is (80 + 2) * 2 = 164.
size_t Screen::cell(int row, int column) {
  return static_cast<size_t>(((row - 1) * 80 + column - 1) * 2);
}

void run_dosbox(const test_support::TempDir& folder, const std::string& machine,
                const std::string& autoexec) {
  fs::create_directories(folder.file("home"));
  // The temporary stream closes at the end of the statement, so the file is complete before DOSBox
  // reads it.
  std::ofstream(folder.file("dosbox.conf"))
      << "[sdl]\noutput=surface\n[dosbox]\nmachine=" << machine
      << "\nmemsize=16\n[cpu]\ncore=normal\ncycles=max\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n"
      << autoexec;
  // The dummy drivers need no screen or sound card. A session that hangs is ended after 120
  // seconds with a nonzero status, which fails the check below.
  const test_support::CommandResult result = test_support::run_command(
      "HOME=" + shell_quote(folder.file("home")) +
      " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf " +
      shell_quote(folder.file("dosbox.conf")) + " > " + shell_quote(folder.file("dosbox.log")) +
      " 2>&1");
  EXPECT_EQ(result.exit_status, 0) << read_file(folder.file("dosbox.log"));
}

Runs run_session(const test_support::TempDir& folder, const std::string& machine,
                 const std::string& cd, const std::string& image, const std::vector<RunPlan>& plans,
                 const std::string& epilogue) {
  fs::create_directories(folder.file("c/REC"));
  // Overwriting lets a second session use the same folder.
  for (const char* program : programs)
    fs::copy_file(dos_programs + "/" + program, folder.file(std::string("c/") + program),
                  fs::copy_options::overwrite_existing);
  fs::copy_file(dos_programs + "/RECORD.COM", folder.file("c/REC/COMMAND.COM"),
                fs::copy_options::overwrite_existing);

  std::string batch =
      "@echo off\nmount c \"" + folder.file("c") + "\"\nmount d \"" + cd + "\" -t cdrom\n";
  if (!image.empty()) batch += "imgmount a \"" + image + "\" -t floppy\n";
  batch += "c:\n";
  for (const RunPlan& plan : plans) {
    std::ofstream(folder.file("c/" + plan.name + ".KEY"), std::ios::binary) << plan.keys;
    const std::string input = plan.input.empty() ? "C:\\" + plan.name + ".KEY" : plan.input;
    // The setup text stands directly before "set", so it must end in a newline when it is not
    // empty. The plan's name becomes a DOS file name and has to fit one.
    batch += plan.setup + "set RECORD_LOG=C:\\" + plan.name + ".LOG\n" + "C:\\RUNDUMP.COM C:\\" +
             plan.name + ".BIN C:\\" + plan.program + " < " + input;
    if (plan.redirect_output) batch += " > C:\\" + plan.name + ".OUT";
    batch += "\n";
  }
  // The final "exit" closes DOSBox, so the epilogue must end in a newline too.
  run_dosbox(folder, machine, batch + epilogue + "exit\n");

  Runs runs;
  for (const RunPlan& plan : plans) {
    const std::string dump = read_file(folder.file("c/" + plan.name + ".BIN"));
    ProgramRun& run = runs[plan.name];
    // A full dump is two screens and a two-byte return code, low byte first: 34h 12h gives 1234h.
    // With any other size the run keeps its default screens and code.
    if (dump.size() == 2 * Screen::bytes + 2) {
      run.before = Screen(dump.substr(0, Screen::bytes));
      run.after = Screen(dump.substr(Screen::bytes, Screen::bytes));
      run.return_code = static_cast<uint8_t>(dump[2 * Screen::bytes]) |
                        static_cast<uint8_t>(dump[2 * Screen::bytes + 1]) << 8;
    }
    run.commands = lines_of(read_file(folder.file("c/" + plan.name + ".LOG")));
    run.output = read_file(folder.file("c/" + plan.name + ".OUT"));
  }
  return runs;
}

}  // namespace dos_test
