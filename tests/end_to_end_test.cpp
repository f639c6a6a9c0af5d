// The built program end to end: scripted keys on standard input, and runs in
// a real terminal read back through tmux.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "support/fat_image_tools.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test_support::shell_quote;
using test_support::TempDir;

// The path comes from a macro that must be a string literal; the tests quote it before it goes
// into a shell command.
const std::string builder = VORKA_BUILDER_EXE;
// The bytes an xterm-like terminal sends for Ctrl-F4, which puts the next diskette of the list
// into the drive. Scripted runs write them to standard input; the tmux test sends the key by name.
const std::string next_diskette = "\x1b[1;5S";

// Binary mode keeps every byte, as images and recordings are read this way too. A file that cannot
// be opened gives an empty string, so a test that needs the file to exist must check that
// separately.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest makes a new object for each test, so each starts with its own three empty images.
// machine() turns them into options, run() feeds the keys and collects the output, and the checks
// then read the files in `work`.
class EndToEndTest : public ::testing::Test {
 protected:

  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      images.push_back(work.file("VORKA" + std::to_string(n) + ".img"));
      // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on
      // images[0] to images[2].
      ASSERT_TRUE(test_support::make_fat_image(images.back(), 1440));
    }
  }

  // Runs the builder with `arguments` and `keys` on standard input.
  int run(const std::string& arguments, const std::string& keys) {
    // The unnamed stream is closed at the end of this statement, so the keys are on disk before
    // the shell opens the file.
    std::ofstream(work.file("keys"), std::ios::binary) << keys;
    // `arguments` goes to the shell as it is, so callers quote the paths in it. Each run
    // overwrites "out" and "err": read them before the next run.
    return test_support::run_command(shell_quote(builder) + " " + arguments + " < " +
                                     shell_quote(work.file("keys")) + " > " + shell_quote(work.file("out")) +
                                     " 2> " + shell_quote(work.file("err")))
        .exit_status;
  }

  std::string machine(const std::string& floppies) const {
    // `floppies` is a comma-separated list of what goes into drive A in turn. It is quoted as a
    // whole, so the shell passes it on as one word.
    return "--cdrom D=" + shell_quote(sample.iso) + " --floppy A=" + shell_quote(floppies);
  }
  std::string all_images() const { return images[0] + "," + images[1] + "," + images[2]; }

  void expect_three_good_diskettes() {
    for (int disk = 1; disk <= 3; ++disk) {
      SCOPED_TRACE("disk " + std::to_string(disk));
      EXPECT_EQ(test_support::fsck_findings(images[disk - 1]), "");
      EXPECT_EQ(test_support::mtools_tree(images[disk - 1]),
                test_support::expected_disk_tree(sample.directory, disk));
    }
  }

  // Shared between tests, so it must not be changed; a test that needs a damaged CD makes its own
  // with make_sample_cd.
  const test_support::SharedSampleCd& sample = test_support::shared_sample_cd();
  TempDir work;
  std::vector<std::string> images;
};


TEST_F(EndToEndTest, ScriptedRunWithWrongAnswersOnTheWay) {
  // A wrong CD letter, the right one, an empty diskette drive, then Ctrl-F4
  // and a ready diskette; Ctrl-F4 again between the disks.
  const std::string keys = "x d" "a  " + next_diskette + "a " + next_diskette + " " + next_diskette + "  ";
  // The leading comma leaves the first slot empty. The three Ctrl-F4 in the keys then move from
  // that slot to the images of disks 1, 2 and 3.
  EXPECT_EQ(run(machine("," + all_images()) + " --pace on", keys), 0);
  EXPECT_EQ(read_file(work.file("out")), "");  // nothing is drawn when output is no terminal
  EXPECT_EQ(read_file(work.file("err")), "");
  expect_three_good_diskettes();
}

TEST_F(EndToEndTest, BlockDevicesHoldingDiskettes) {
  // Loop devices over the images stand in for diskettes in a USB drive.
  std::vector<std::string> devices;
  for (const std::string& image : images) {
    const test_support::CommandResult attached =
        test_support::run_command("losetup -f --show " + shell_quote(image) + " 2>/dev/null");
    // Attaching a loop device usually needs root. The first failure ends the loop, and the shorter
    // list then tells that the test cannot run here.
    if (attached.exit_status != 0) break;
    devices.push_back(attached.output.substr(0, attached.output.find('\n')));
  }
  if (devices.size() == images.size()) {
    const std::string keys = "da " + next_diskette + " " + next_diskette + "  ";
    // The list has no empty slot, so two Ctrl-F4 are enough for three disks. EXPECT rather than
    // ASSERT lets a failed run go on to the detaching below.
    EXPECT_EQ(run(machine(devices[0] + "," + devices[1] + "," + devices[2]), keys), 0);
  }
  // This must come before the skip, which leaves the test: otherwise devices attached before a
  // failure would stay in the system.
  for (const std::string& device : devices) test_support::run_command("losetup -d " + shell_quote(device));
  if (devices.size() != images.size()) GTEST_SKIP() << "no loop devices here";
  expect_three_good_diskettes();
}

// The program takes no arguments: words for it are refused, and the keys that
// would have built the diskettes write nothing.
TEST_F(EndToEndTest, ArgumentsBeyondTheOptionsAreRefusedBeforeAnythingIsWritten) {
  std::vector<std::string> blank;
  for (const std::string& image : images) blank.push_back(read_file(image));
  const std::string keys = "da " + next_diskette + " " + next_diskette + "  ";
  // After "--" even a word that starts with dashes counts as an argument and not as an option, so
  // both cases must end in the same message.
  for (const char* extra : {" extra words", " -- --and more"}) {
    SCOPED_TRACE(extra);
    EXPECT_EQ(run(machine(all_images()) + extra, keys), 2);
    EXPECT_EQ(read_file(work.file("out")), "");
    EXPECT_EQ(read_file(work.file("err")).substr(0, 35), "vorka-builder: unexpected argument ");
    for (size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(read_file(images[i]) == blank[i]) << images[i];
  }
}

TEST_F(EndToEndTest, FailureStopWritesItsTwoLinesToStandardOutput) {
  TempDir broken;
  // The shared sample must stay whole, so this test makes a CD of its own and takes away a
  // directory the build copies from.
  test_support::make_sample_cd(broken.file("cd"));
  fs::remove_all(broken.file("cd/WORKSHOP/VORKA/VELKORA/LIB"));
  // The keys d and a answer the two questions, the space starts the build, and x ends the wait at
  // the failure stop.
  EXPECT_EQ(run("--cdrom D=" + shell_quote(broken.file("cd")) + " --floppy A=" + images[0], "da x"), 1);
  EXPECT_EQ(read_file(work.file("out")), "ERROR\nsystem = 1, error = 13\n");
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
}

TEST_F(EndToEndTest, KeyInputEndingEndsTheProgram) {
  // The CD letter is answered, then the input ends at the next question: status 3, where the break
  // key gives 130.
  EXPECT_EQ(run(machine(all_images()), "d"), 3);
  EXPECT_NE(read_file(work.file("err")).find("key input ended"), std::string::npos);
  // Standard input is a file here, so no terminal turns byte 3 into a signal: the program itself
  // has to take it as the break key. 130 is 128 + SIGINT.
  EXPECT_EQ(run(machine(all_images()), "d\x03"), 130);
}

TEST_F(EndToEndTest, SpeakerRecordingHoldsTheRisingTone) {
  const std::string wav = work.file("tone.wav");
  // The input ends after the first answer, hence status 3; the recording must be complete even so.
  EXPECT_EQ(run(machine(all_images()) + " --speaker-wav " + shell_quote(wav), "d"), 3);
  const std::string bytes = read_file(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  size_t sounding = 0;
  // The samples start after the usual 44-byte WAV header and take two bytes each. One counts as
  // sounding when either byte is not zero; i + 1 keeps the loop inside the data if a last byte
  // stands alone.
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) sounding += (bytes[i] | bytes[i + 1]) != 0;
  // The Drive Locations window's tone: a few tenths of a second at 22,050 Hz.
  EXPECT_GT(sounding, 22050u / 10);
}

TEST_F(EndToEndTest, BadMachineOptionsStartNothing) {
  const char* bad[] = {
      "--bogus",
      "--floppy C=x.img",
      "--cdrom D=/no/such/path",
      "--cdrom 1=/tmp",
      "--pace sometimes",
      "--drive C=/tmp --drive c=/tmp",
      "--floppy A=/etc/passwd",
      "--cdrom",
  };
  for (const char* options : bad) {
    SCOPED_TRACE(options);
    // No keys are given, and a run that got as far as asking for one would end with 3, so status 2
    // shows that the options themselves were refused.
    EXPECT_EQ(run(options, ""), 2);
    const std::string error = read_file(work.file("err"));
    EXPECT_EQ(error.substr(0, 14), "vorka-builder:");
    EXPECT_EQ(read_file(work.file("out")), "");
  }
  EXPECT_EQ(run("--help", ""), 0);
  EXPECT_NE(read_file(work.file("out")).find("--floppy"), std::string::npos);
  EXPECT_EQ(run("--version", ""), 0);
  EXPECT_EQ(read_file(work.file("out")).substr(0, 18), "vorka-builder 1.0\n");
}

TEST_F(EndToEndTest, ASecondRunOnTheSameImageStopsBeforeWriting) {
  test_support::TmuxSession first(shell_quote(builder) + " --pace off " + machine(images[0]));
  // The first run must be at its question, with the image taken, before the second one starts;
  // otherwise the two would race for it.
  ASSERT_TRUE(first.wait_for("Drive Letter"));
  EXPECT_EQ(run(machine(images[0]), "da "), 2);
  EXPECT_NE(read_file(work.file("err")).find("in use"), std::string::npos);
  first.send_keys("C-c", false);
}

// In a terminal: what shows, and the terminal as it was afterwards.
class TerminalTest : public EndToEndTest {
 protected:
  std::unique_ptr<test_support::TmuxSession> start(const std::string& arguments) {
    // The order matters: $? must be saved right after the program, before another command replaces
    // it, and "stty-after" is written last, so once it is there the status is too.
    const std::string command = "stty -a > " + shell_quote(work.file("stty-before")) + "; " +
                                shell_quote(builder) + " " + arguments + "; echo $? > " +
                                shell_quote(work.file("status")) + "; stty -a > " +
                                shell_quote(work.file("stty-after"));
    return std::make_unique<test_support::TmuxSession>(command);
  }

  // The terminal's modes as `stty -a` shows them; its size is the window's own.
  std::string terminal_modes(const std::string& file) {
    // The size is cut out because a test may resize the window, which would make two equal sets of
    // modes look different.
    return std::regex_replace(read_file(file), std::regex("rows [0-9]+; columns [0-9]+; "), "");
  }

  void expect_terminal_given_back(int status) {
    // Call this after wait_for_end(), when the shell has written its files. A missing file ends
    // this function alone; the calling test goes on.
    ASSERT_TRUE(fs::exists(work.file("stty-after")));
    EXPECT_EQ(terminal_modes(work.file("stty-after")), terminal_modes(work.file("stty-before")));
    EXPECT_EQ(read_file(work.file("status")), std::to_string(status) + "\n");
  }
};

TEST_F(TerminalTest, ShowsTheWindowsAndBuildsTheDiskettes) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("╔═ VORKA Diskette Builder v1.0 ═"), std::string::npos) << screen;
  EXPECT_NE(screen.find("║This program builds a set of VORKA diskettes from the"), std::string::npos);
  EXPECT_NE(screen.find("╔═ Drive Locations ═"), std::string::npos);
  EXPECT_NE(screen.find("A: disk 1 of 3, VORKA1.img"), std::string::npos) << screen;  // the status line
  const std::string colours = pane->capture(true);
  EXPECT_NE(colours.find("38;2;255;85;85"), std::string::npos);  // light red titles
  EXPECT_NE(colours.find("48;2;0;0;170"), std::string::npos);    // blue interiors

  pane->send_keys("d");
  pane->send_keys("a");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  // With false the string names a key; without it the text is typed as it stands.
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2"));
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  EXPECT_EQ(pane->capture().find("VORKA Diskette Builder"), std::string::npos);  // nothing left behind
  expect_three_good_diskettes();
}

TEST_F(TerminalTest, BreakKeyEndsAndLeavesTheLastScreenReadable) {
  auto pane = start(machine(all_images()));  // paced, as a person runs it
  // Paced, the frames grow in view: some screens show a frame without its title yet.
  bool saw_growing_frame = false;
  // There is no sleep between the captures, so that a frame in view for a moment is not missed.
  // The count bounds the loop if the question never comes.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    const std::string screen = pane->capture();
    if (screen.find("Drive Letter for Ostrel's SDK CD:") != std::string::npos) break;
    const bool frame = screen.find("\u2550") != std::string::npos;
    const bool titles = screen.find("VORKA Diskette Builder") != std::string::npos &&
                        screen.find("Drive Locations") != std::string::npos;
    // One hit is enough and is kept. Both titles are asked for, so a screen with the first window
    // finished and the second still opening counts as growing too.
    saw_growing_frame = saw_growing_frame || (frame && !titles);
  }
  EXPECT_TRUE(saw_growing_frame);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_NE(pane->capture().find("Drive Letter for Ostrel's SDK CD:"), std::string::npos);
}

TEST_F(TerminalTest, TerminateSignalGivesTheTerminalBack) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  // -P picks the children of the pane's shell, so the signal reaches the program while the shell
  // lives on to write the status and the modes.
  test_support::run_command("pkill -TERM -P " + std::to_string(pane->shell_pid()));
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(128 + SIGTERM);
}

TEST_F(TerminalTest, SignalsAtEveryStageGiveTheTerminalBack) {
  struct Stage {
    const char* name;
    const char* pace;
    std::function<void(test_support::TmuxSession&)> reach;
  } stages[] = {
      {"while a window opens", "on", [](test_support::TmuxSession& pane) { pane.wait_for("\u2550"); }},
      {"at a question", "off",
       [](test_support::TmuxSession& pane) { pane.wait_for("Drive Letter for Ostrel's SDK CD:"); }},
      {"while copying", "off",
       [](test_support::TmuxSession& pane) {
         pane.wait_for("Drive Letter for Ostrel's SDK CD:");
         // Returns without waiting for the build, so that the signal comes while the copying is
         // under way.
         pane.send_keys("da ");
       }},
  };
  for (const Stage& stage : stages) {
    for (int signal : {SIGTERM, SIGHUP, SIGSEGV}) {
      SCOPED_TRACE(std::string(stage.name) + ", signal " + std::to_string(signal));
      // The nine runs share one directory: a file left by the run before would pass the existence
      // check for a run that wrote none.
      fs::remove(work.file("stty-after"));
      auto pane = start(std::string("--pace ") + stage.pace + " " + machine(all_images()));
      stage.reach(*pane);
      test_support::run_command("pkill -" + std::to_string(signal) + " -P " + std::to_string(pane->shell_pid()));
      ASSERT_TRUE(pane->wait_for_end());
      // A shell reports a program ended by a signal as 128 plus its number, so SIGTERM (15) gives
      // 143 and SIGHUP (1) gives 129.
      expect_terminal_given_back(128 + signal);
    }
  }
}

TEST_F(TerminalTest, ResizeStormLeavesTheFinalScreenRight) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  const std::string before = pane->capture();
  pane->resize(60, 20);
  EXPECT_TRUE(pane->wait_for("80 x 25")) << pane->capture();  // too small: a notice, not a garbled screen
  // The sizes go back and forth across the 80 x 25 limit; 79 x 25 is one column short and 80 x 24
  // one row. They follow without a wait, so new ones can arrive while the program still draws.
  const int sizes[][2] = {{100, 40}, {79, 25}, {80, 24}, {120, 30}, {40, 10}, {81, 27}, {80, 25}};
  for (int round = 0; round < 5; ++round)
    for (const auto& size : sizes) pane->resize(size[0], size[1]);
  pane->resize(80, 26);
  EXPECT_TRUE(pane->wait_for("D: CD cd.iso"));
  // Back at its size, the terminal shows the screen as before the storm.
  for (int attempt = 0; attempt < 100 && pane->capture() != before; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pane->capture(), before);
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

}  // namespace
