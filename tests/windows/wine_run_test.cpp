// vorka-builder.exe end to end under wine: in a tmux pane as a person runs
// it in a console, and with standard handles redirected. The screen is
// compared cell for cell with the terminal build's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/virtual_terminal.h"

namespace {

namespace fs = std::filesystem;
using media_fixtures::read_host_file;
using test_support::shell_quote;

const std::string wine = VORKA_WINE;
const std::string windows_builder = VORKA_WINDOWS_EXE;
const std::string terminal_builder = VORKA_BUILDER_EXE;
// Wine quiet, and without sound drivers: ALSA's messages about a machine
// without a sound card would go to the program's standard error.
const std::string quiet_wine =
    "WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winealsa.drv,winepulse.drv=d ";

// A Linux path as wine's drive Z: shows it.
std::string windows_path(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

// The pane's rows, the first `rows` of them.
std::vector<std::string> rows_of(const std::string& capture, size_t rows) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < rows && start <= capture.size()) {
    const size_t end = capture.find('\n', start);
    lines.push_back(
        capture.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The PC's sixteen colours, as the terminal build draws them in 24-bit.
constexpr test_support::Rgb pc_palette[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The PC colour a pen's colour shows: a 24-bit one by the palette, one of
// the sixteen SGR colours (red and blue where the PC has blue and red), the
// default as `default_colour` (wine draws the console's grey on black so);
// -1 for any other.
int pc_colour(const std::optional<test_support::Rgb>& rgb, const std::optional<int>& entry,
              int default_colour) {
  if (rgb) {
    for (int colour = 0; colour < 16; ++colour)
      if (pc_palette[colour] == *rgb) return colour;
    return -1;
  }
  if (entry) return *entry < 16 ? (*entry & 0x0A) | (*entry & 1) << 2 | (*entry & 4) >> 2 : -1;
  return default_colour;
}

// A pane captured with its colours, as glyphs and PC colours.
struct ShownCell {
  std::string glyph;
  int foreground, background;  // -1 for the foreground of a blank, which nothing draws
  bool operator==(const ShownCell&) const = default;
};

std::vector<ShownCell> pc_cells(const std::string& capture, int rows) {
  test_support::VirtualTerminal terminal(rows + 1, 80);
  for (const std::string& row : rows_of(capture, static_cast<size_t>(rows)))
    terminal.feed(row + "\x1b[0m\r\n");
  std::vector<ShownCell> cells;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 80; ++column) {
      const test_support::Cell& cell = terminal.cell(row, column);
      const bool blank = cell.glyph == " " || cell.glyph == "\u00a0";
      cells.push_back({cell.glyph,
                       blank ? -1 : pc_colour(cell.pen.foreground, cell.pen.foreground_entry, 7),
                       pc_colour(cell.pen.background, cell.pen.background_entry, 0)});
    }
  return cells;
}

class WineRunTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("WINEPREFIX") == nullptr) GTEST_SKIP() << "no WINEPREFIX: run through ctest";
  }

  // The command line that runs the Windows program in the test's folder,
  // its standard error in work.file("err") and its exit status in
  // work.file("status"); "before" is on the pane when it starts.
  std::string windows_run(const std::string& arguments) const {
    return "cd " + shell_quote(work.path()) + " && echo before && " + quiet_wine +
           shell_quote(wine) + " " + shell_quote(windows_builder) + " " + arguments +
           " 2> err; echo $? > status";
  }

  // The CD as an image (drive D:, its letter left out), the diskettes as new
  // images named in Windows' ways.
  std::string machine() const {
    return "--pace off --cdrom " + shell_quote(windows_path(sample.iso)) + " --floppy " +
           shell_quote("A=V1.img:new," + windows_path(work.file("V2.img")) +
                       ":new,.\\V3.img:new=720");
  }

  bool wait_for_status() const {
    for (int attempt = 0; attempt < 600 && !fs::exists(work.file("status")); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(work.file("status"));
  }
  int status() const { return std::stoi("0" + read_host_file(work.file("status"))); }

  const test_support::SharedSampleCd& sample = test_support::shared_sample_cd();
  test_support::TempDir work;
};

TEST_F(WineRunTest, TheFirstQuestionShowsAsInTheTerminalCellForCell) {
  const std::string arguments = "--pace off --cdrom D=cd.iso --floppy A=V1.img:new";
  fs::copy_file(sample.iso, work.file("cd.iso"));
  test_support::TmuxSession terminal(
      "cd " + shell_quote(work.path()) +
      " && env TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 " +
      shell_quote(terminal_builder) + " " + arguments);
  ASSERT_TRUE(terminal.wait_for("Drive Letter for Ostrel's SDK CD:")) << terminal.capture();
  test_support::TmuxSession console(windows_run(arguments));
  ASSERT_TRUE(console.wait_for("Drive Letter for Ostrel's SDK CD:")) << console.capture();

  const std::vector<ShownCell> expected = pc_cells(terminal.capture(true), 25);
  const std::vector<ShownCell> shown = pc_cells(console.capture(true), 25);
  int differences = 0;
  for (size_t cell = 0; cell < expected.size() && differences < 10; ++cell)
    if (shown[cell] != expected[cell]) {
      ++differences;
      ADD_FAILURE() << "row " << cell / 80 + 1 << ", column " << cell % 80 + 1 << ": \""
                    << shown[cell].glyph << "\" " << shown[cell].foreground << " on "
                    << shown[cell].background << ", not \"" << expected[cell].glyph << "\" "
                    << expected[cell].foreground << " on " << expected[cell].background;
    }
  // What is compared: windows on blue, titles in light red.
  EXPECT_GT(std::count_if(expected.begin(), expected.end(),
                          [](const ShownCell& cell) { return cell.background == 1; }),
            600);
  EXPECT_GT(std::count_if(expected.begin(), expected.end(),
                          [](const ShownCell& cell) { return cell.foreground == 12; }),
            20);
  EXPECT_EQ(console.cursor(), terminal.cursor());
  // The status line under the screen, in the console's reverse video.
  EXPECT_EQ(rows_of(console.capture(), 26)[25], rows_of(terminal.capture(), 26)[25]);
  console.send_keys("C-c", false);
  terminal.send_keys("C-c", false);
}

TEST_F(WineRunTest, ABuildOntoThreeNewImagesByKeys) {
  test_support::TmuxSession pane(windows_run(machine() + " --speaker-wav tones.wav"));
  ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:")) << pane.capture();
  EXPECT_TRUE(pane.wait_for("A: disk 1 of 3, V1.img  D: CD cd.iso  | Ctrl-F4: next diskette"))
      << pane.capture();
  pane.send_keys("d");
  pane.send_keys("a");
  ASSERT_TRUE(pane.wait_for("Press any Key when ready")) << pane.capture();
  pane.send_keys(" ");
  ASSERT_TRUE(pane.wait_for("Done with Disk #1")) << pane.capture();
  EXPECT_TRUE(pane.wait_for("next key inserts V2.img")) << pane.capture();
  pane.send_keys("Enter", false);
  ASSERT_TRUE(pane.wait_for("Done with Disk #2")) << pane.capture();
  pane.send_keys("F5", false);  // a key without a character ends a wait once
  ASSERT_TRUE(pane.wait_for("Please any key to exit")) << pane.capture();
  pane.send_keys("x");
  ASSERT_TRUE(wait_for_status()) << pane.capture();
  EXPECT_EQ(status(), 0) << read_host_file(work.file("err"));
  // The console given back as it was: nothing of the run left in it.
  const std::string after = pane.capture();
  EXPECT_EQ(after.find("VORKA Diskette Builder"), std::string::npos) << after;

  const std::string images[] = {work.file("V1.img"), work.file("V2.img"), work.file("V3.img")};
  std::string report;
  for (int disk = 1; disk <= 3; ++disk) {
    const std::string& image = images[disk - 1];
    SCOPED_TRACE(image);
    EXPECT_EQ(test_support::fsck_findings(image), "");
    EXPECT_EQ(test_support::mtools_tree(image),
              test_support::expected_disk_tree(sample.directory, disk));
    EXPECT_EQ(test_support::files_unlike_cd(image, sample.directory), std::vector<std::string>{});
  }
  EXPECT_EQ(fs::file_size(images[2]), 720u * 1024);
  const std::string error = read_host_file(work.file("err"));
  EXPECT_NE(error.find("vorka-builder: A: V1.img: "), std::string::npos) << error;
  EXPECT_NE(error.find("vorka-builder: A: " + windows_path(images[1]) + ": "), std::string::npos)
      << error;
  EXPECT_NE(error.find("vorka-builder: A: .\\V3.img: "), std::string::npos) << error;
  const std::string tones = read_host_file(work.file("tones.wav"));
  ASSERT_GT(tones.size(), 44u);
  EXPECT_EQ(tones.substr(0, 4), "RIFF");
  EXPECT_NE(tones.find_first_not_of('\0', 44), std::string::npos);  // the windows' rising tones
}

TEST_F(WineRunTest, TheBreakKeyEndsTheRunAndLeavesTheLastScreen) {
  test_support::TmuxSession pane(windows_run(machine()));
  ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:")) << pane.capture();
  pane.send_keys("C-c", false);
  ASSERT_TRUE(wait_for_status()) << pane.capture();
  EXPECT_EQ(status(), 130);
  const std::string after = pane.capture();
  EXPECT_NE(after.find("Drive Letter for Ostrel's SDK CD:"), std::string::npos)
      << after;  // readable
  // The report alone: a line for each diskette.
  EXPECT_EQ(
      read_host_file(work.file("err")),
      "vorka-builder: A: V1.img: 0 files, 0 bytes, 1457664 bytes free, never written\n"
      "vorka-builder: A: " +
          windows_path(work.file("V2.img")) +
          ": 0 files, 0 bytes, 1457664 bytes free, never inserted\n"
          "vorka-builder: A: .\\V3.img: 0 files, 0 bytes, 730112 bytes free, never inserted\n");
}

// Keys from a pipe, the screen on the console: Ctrl-C still ends the run, as
// an interrupt, after the report.
TEST_F(WineRunTest, CtrlCEndsARunWhoseKeysComeFromAPipe) {
  // The pipe's writer ignores the terminal's interrupt, so that its end is
  // not taken for the end of the keys.
  test_support::TmuxSession pane("(trap '' INT; exec sleep 60) | { " + windows_run(machine()) +
                                 "; }");
  ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:")) << pane.capture();
  pane.send_keys("C-c", false);
  ASSERT_TRUE(wait_for_status()) << pane.capture();
  EXPECT_EQ(status(), 130);
  EXPECT_EQ(read_host_file(work.file("err")).substr(0, 43),
            "vorka-builder: A: V1.img: 0 files, 0 bytes,");
}

// Wine's console keeps the size it started with, so the window cannot be
// made larger here: the key typed meanwhile is still held when the run ends.
TEST_F(WineRunTest, AConsoleTooSmallShowsANoticeAndHoldsTheKeys) {
  test_support::TmuxSession pane(windows_run(machine()), 70, 60);
  ASSERT_TRUE(pane.wait_for("The screen needs a console window of 80 x 25 or more"))
      << pane.capture();
  pane.send_keys("d");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pane.send_keys("C-c", false);
  ASSERT_TRUE(wait_for_status()) << pane.capture();
  EXPECT_EQ(status(), 130);
  // The last screen, each row wrapped at 70 columns.
  const std::string after = pane.capture();
  EXPECT_NE(after.find("Drive Letter for Ostrel's SDK CD:"), std::string::npos) << after;
  EXPECT_EQ(after.find("Enter Drive Letter"), std::string::npos) << after;
}

// The command line as the terminal build reads it: the same exit status,
// standard output (in the console's line ends) and standard error.
TEST_F(WineRunTest, CommandLinesAreReadAsInTheTerminal) {
  struct Outcome {
    int exit_status;
    std::string out, err;
  };
  const auto run = [&](const std::string& program, const std::string& arguments) {
    const int status =
        test_support::run_command("cd " + shell_quote(work.path()) + " && " + program + " " +
                                  arguments + " </dev/null >out 2>err")
            .exit_status;
    std::string out = read_host_file(work.file("out"));
    std::erase(out, '\r');
    return Outcome{status, out, read_host_file(work.file("err"))};
  };
  for (const char* arguments : {"", "--help", "-V", "--pace off", "--cdrom cd.iso",
                                "--floppy A=V1.img:new", "--bogus", "disk.img"}) {
    SCOPED_TRACE(arguments);
    const Outcome terminal = run(shell_quote(terminal_builder), arguments);
    const Outcome windows =
        run(quiet_wine + shell_quote(wine) + " " + shell_quote(windows_builder), arguments);
    EXPECT_EQ(windows.exit_status, terminal.exit_status);
    EXPECT_EQ(windows.out, terminal.out);
    EXPECT_EQ(windows.err, terminal.err);
  }
}

// Refusals come before the console is touched: one line and status 2.
TEST_F(WineRunTest, AMediumThatCannotBeUsedIsRefused) {
  ASSERT_TRUE(test_support::make_fat_image(work.file("used.img"), 1440));
  ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(work.file("used.img")) + " " +
                                     shell_quote(sample.iso) + " ::/CD.ISO"),
            0);
  std::ofstream(work.file("odd.img")) << std::string(5000, 'x');
  const std::string cd = " --cdrom " + shell_quote("D=" + windows_path(sample.directory));
  struct Case {
    std::string floppies, line;
  };
  const Case cases[] = {
      {"A=odd.img",
       "vorka-builder: --floppy A=odd.img: odd.img: 5000 bytes is not a standard diskette size"},
      {"A=used.img:new",
       "vorka-builder: --floppy A=used.img:new: used.img: exists and is not a blank diskette image"},
      {"A=missing.img", "vorka-builder: --floppy A=missing.img: missing.img: "},
      {"A=V1.img:new=100", "vorka-builder: --floppy A=V1.img:new=100: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floppies);
    const test_support::CommandResult run =
        test_support::run_command("cd " + shell_quote(work.path()) + " && " + quiet_wine +
                                  shell_quote(wine) + " " + shell_quote(windows_builder) + cd +
                                  " --floppy " + shell_quote(c.floppies) + " </dev/null 2>err");
    EXPECT_EQ(run.exit_status, 2);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_EQ(error.substr(0, c.line.size()), c.line) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
  EXPECT_FALSE(fs::exists(work.file("V1.img")));  // a refused run leaves no image it made

  // An image another run has in use.
  test_support::TmuxSession first(windows_run("--pace off" + cd + " --floppy A=used.img"));
  ASSERT_TRUE(first.wait_for("Drive Letter for Ostrel's SDK CD:")) << first.capture();
  const test_support::CommandResult second = test_support::run_command(
      "cd " + shell_quote(work.path()) + " && " + quiet_wine + shell_quote(wine) + " " +
      shell_quote(windows_builder) + cd + " --floppy A=used.img </dev/null 2>err2");
  EXPECT_EQ(second.exit_status, 2);
  EXPECT_EQ(read_host_file(work.file("err2")),
            "vorka-builder: --floppy A=used.img: used.img is in use by another program\n");
  first.send_keys("C-c", false);
}

}  // namespace
