// The built program in a real terminal (tmux) as a person runs it: the
// windows, the status line, terminals of every size and diskettes changed by
// hand.
#include "e2e/terminal_run.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "support/loop_device.h"

namespace e2e {
namespace {

TEST_F(TerminalTest, ShowsTheWindowsAndBuildsTheDiskettes) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("╔═ VORKA Diskette Builder v1.0 ═"), std::string::npos) << screen;
  EXPECT_NE(screen.find("║This program builds a set of VORKA diskettes from the"),
            std::string::npos);
  EXPECT_NE(screen.find("╔═ Drive Locations ═"), std::string::npos);
  EXPECT_NE(screen.find("A: disk 1 of 3, VORKA1.img"), std::string::npos)
      << screen;  // the status line
  const std::string colours = pane->capture(true);
  EXPECT_NE(colours.find("38;2;255;85;85"), std::string::npos);  // light red titles
  EXPECT_NE(colours.find("48;2;0;0;170"), std::string::npos);    // blue interiors

  pane->send_keys("d");
  pane->send_keys("a");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2"));
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  EXPECT_EQ(pane->capture().find("VORKA Diskette Builder"),
            std::string::npos);  // nothing left behind
  expect_three_good_diskettes();
}

// The size most terminals open at: 24 of the PC's 25 rows, its blank last
// row left out, and no status line; a row more brings the status line, a row
// fewer the notice, whose Ctrl-C still quits.
TEST_F(TerminalTest, AnEightyByTwentyFourTerminalRunsTheBuild) {
  auto pane = start("--pace off " + machine(all_images()), truecolor_xterm, 80, 24);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_EQ(screen.rfind("╔═ VORKA Diskette Builder v1.0 ═", 0), 0u) << screen;
  EXPECT_EQ(screen.find("VORKA1.img"), std::string::npos) << screen;  // no status line
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  pane->resize(80, 26);
  EXPECT_TRUE(
      pane->wait_for("A: disk 1 of 3, VORKA1.img  D: CD cd.iso  | next key inserts VORKA2.img"))
      << pane->capture();
  pane->resize(80, 23);
  EXPECT_TRUE(pane->wait_for("keys wait until it fits")) << pane->capture();
  EXPECT_NE(pane->capture().find("Ctrl-C"), std::string::npos) << pane->capture();
  pane->resize(80, 24);
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  EXPECT_EQ(pane->capture().find("VORKA2.img"), std::string::npos) << pane->capture();
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  expect_three_good_diskettes();

  // A warning takes the bottom row while it stands: a key held because the
  // diskette just written is still in the drive.
  const std::string held =
      "A: still holds the diskette just written: change it (a 2nd key writes on it)";
  ASSERT_TRUE(blank_images());
  fs::remove(work.file("stty-after"));
  pane = start("--pace off --changer manual " + machine(all_images()), truecolor_xterm, 80, 24);
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for(held)) << pane->capture();
  const std::string warned = pane->capture();
  const size_t warning_at = warned.rfind(held);
  ASSERT_NE(warning_at, std::string::npos);
  EXPECT_EQ(
      std::count(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warning_at), '\n'),
      23)
      << warned;  // on the terminal's last row
  EXPECT_NE(warned.find("Done with Disk #1"), std::string::npos) << warned;
  pane->send_keys("C-F4", false);
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #2")) << pane->capture();
  EXPECT_EQ(pane->capture().find("still holds"), std::string::npos) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);

  // Too small from the start: the notice, and the break key ends the run.
  fs::remove(work.file("stty-after"));
  pane = start("--pace off " + machine(all_images()), truecolor_xterm, 80, 23);
  ASSERT_TRUE(pane->wait_for("keys wait until it fits")) << pane->capture();
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, StatusLineNamesWhatTheNextKeyInsertsAndASignalStillReports) {
  auto pane = start("--pace off " + machine(all_images()) + " 2> err");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  EXPECT_NE(pane->capture().find("| Ctrl-F4: next diskette"),
            std::string::npos);  // nothing written yet
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1"));
  EXPECT_TRUE(
      pane->wait_for("A: disk 1 of 3, VORKA1.img  D: CD cd.iso  | next key inserts VORKA2.img"))
      << pane->capture();
  pane->send_keys("C-F4", false);  // by hand: the key after it changes nothing more
  EXPECT_TRUE(pane->wait_for("A: disk 2 of 3, VORKA2.img  D: CD cd.iso  | Ctrl-F4: next diskette"))
      << pane->capture();
  pane->signal_program(SIGTERM);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(128 + SIGTERM);
  EXPECT_EQ(read_host_file(work.file("err")),
            report_line(images[0], 1) + "vorka-builder: A: " + images[1] +
                ": 0 files, 0 bytes, 1457664 bytes free, never written\n"
                "vorka-builder: A: " +
                images[2] + ": 0 files, 0 bytes, 1457664 bytes free, never inserted\n");
}

TEST_F(TerminalTest, ARealDisketteNotChangedHoldsTheKey) {
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string drive = shell_quote(device.path());
  const std::string held =
      "A: still holds the diskette just written: change it (a 2nd key writes on it)";
  auto pane =
      start("--pace off " + machine(device.path()) + " 2> " + shell_quote(work.file("err")));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da ");
  ASSERT_TRUE(pane->wait_for("Done with Disk #1"));
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for(held)) << pane->capture();
  EXPECT_NE(pane->capture().find("Done with Disk #1"),
            std::string::npos);  // the key went to no one
  // Changed now: the second key reads the new diskette and writes disk 2 on it.
  const std::string disk1 = work.file("disk1.img");
  ASSERT_EQ(test_support::run_command("dd status=none if=" + drive + " of=" + shell_quote(disk1) +
                                      " && dd status=none conv=fsync if=" + shell_quote(images[1]) +
                                      " of=" + drive)
                .exit_status,
            0);
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for("Done with Disk #2")) << pane->capture();
  // Not changed again: held, then written on.
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for(held)) << pane->capture();
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for("A: " + fs::path(device.path()).filename().string() +
                             ", diskette 2 gets a second disk"))
      << pane->capture();
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(5);
  EXPECT_EQ(test_support::mtools_tree(disk1),
            test_support::expected_disk_tree(sample.directory, 1));
  std::vector<std::string> disks_2_and_3 = test_support::expected_disk_tree(sample.directory, 2);
  for (const std::string& path : test_support::expected_disk_tree(sample.directory, 3))
    disks_2_and_3.push_back(path);
  std::sort(disks_2_and_3.begin(), disks_2_and_3.end());
  disks_2_and_3.erase(std::unique(disks_2_and_3.begin(), disks_2_and_3.end()), disks_2_and_3.end());
  EXPECT_EQ(test_support::mtools_tree(images[0]), disks_2_and_3);
  EXPECT_NE(
      read_host_file(work.file("err"))
          .find("warning: A: " + device.path() + ", diskette 2 got the writes of disks 2 and 3"),
      std::string::npos)
      << read_host_file(work.file("err"));
}

TEST_F(TerminalTest, BatchDrawsNothingAndTellsEachCommandOnATerminal) {
  auto pane = start("--batch --pace on " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  const std::string output = read_host_file(work.file("pane-output"));
  EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos);  // never the alternate screen
  EXPECT_EQ(output.find("Drive Letter"), std::string::npos);
  for (const std::string& line : std::vector<std::string>{
           "vorka-builder: disk 1 of 3: copy D:files01.dat /v >NUL\r\n",
           "vorka-builder: disk 1 of 3: copy D:velkora\\lib A:velkora\\lib /v >NUL\r\n",
           "vorka-builder: disk 3 of 3: copy D:windows\\kmtnfsd A:windows\\kmtnfsd /v >NUL\r\n",
           "vorka-builder: disk 2 of 3: A: " + images[1] + ": "})
    EXPECT_NE(output.find(line), std::string::npos) << line;
  expect_three_good_diskettes();
}

TEST_F(TerminalTest, DisketteChangedInARealDriveIsReadAfresh) {
  // The operator changes the diskette in the USB drive at each prompt: the
  // test takes the written one out (copies it) and puts a blank one in.
  const std::string blank = work.file("blank.img");
  ASSERT_TRUE(test_support::make_fat_image(blank, 1440));
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string drive = shell_quote(device.path());
  auto pane = start("--pace off " +
                    machine(device.path() + "," + device.path() + "," + device.path()) + " 2> err");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  pane->send_keys("da ");
  const std::vector<std::string> taken_out = {work.file("disk1.img"), work.file("disk2.img"),
                                              work.file("disk3.img")};
  for (int disk = 1; disk <= 2; ++disk) {
    ASSERT_TRUE(pane->wait_for("Done with Disk #" + std::to_string(disk)));
    ASSERT_TRUE(pane->wait_for("next key inserts " + fs::path(device.path()).filename().string()))
        << pane->capture();
    ASSERT_EQ(test_support::run_command(
                  "dd status=none if=" + drive + " of=" + shell_quote(taken_out[disk - 1]) +
                  " && dd status=none conv=fsync if=" + shell_quote(blank) + " of=" + drive)
                  .exit_status,
              0);
    pane->send_keys("Enter", false);
  }
  ASSERT_TRUE(pane->wait_for("Please any key to exit"));
  pane->send_keys("Enter", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  ASSERT_EQ(
      test_support::run_command("dd status=none if=" + drive + " of=" + shell_quote(taken_out[2]))
          .exit_status,
      0);
  expect_three_good_diskettes(taken_out);
  const std::string report = read_host_file(work.file("err"));
  for (int disk = 1; disk <= 3; ++disk)
    EXPECT_NE(report.find("A: " + device.path() + ", diskette " + std::to_string(disk) + ": "),
              std::string::npos)
        << report;
  EXPECT_EQ(report.find("warning"), std::string::npos) << report;
}

TEST_F(TerminalTest, ACdWithoutTheSourceFolderIsNamedOnTheStatusLineAndInTheReport) {
  fs::create_directories(work.file("cd"));
  auto pane = start("--pace off --cdrom D=cd --floppy A=VORKA1.img 2> err");
  const std::string notice = "D: holds no \\WORKSHOP\\VORKA";
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  EXPECT_TRUE(pane->wait_for("A: VORKA1.img  " + notice)) << pane->capture();
  pane->send_keys("d");
  EXPECT_TRUE(
      pane->wait_for("Sorry, VORKA Directory can't be found"));  // the program's own message
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
  EXPECT_EQ(read_host_file(work.file("err")).substr(0, notice.size() + 16),
            "vorka-builder: " + notice + "\n");
}

// What of a CD folder DOS cannot see is named at start: on the status line
// until the first key, a warning that takes the bottom row where there is no
// row to spare, and on standard error before the screen is taken, where it
// stays readable once the run has ended.
TEST_F(TerminalTest, WhatACdFolderLeavesOutIsNamedAtStart) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  const std::string lib = cd + "/WORKSHOP/VORKA/VELKORA/LIB";
  std::ofstream(work.file("outside.h")) << "not on the CD";
  fs::create_symlink(work.file("outside.h"), lib + "/out.h");
  struct Case {
    const char* what;
    std::string also_left_out;  // a second entry, if any
    int rows;
    std::string status;
  } cases[] = {
      {"one link out of the CD", "", 26,
       "LIB/out.h: a symbolic link that leads out of the folder, not followed"},
      {"a link and a special file, with no row to spare", "fifo", 24,
       "D: 2 entries of the CD folder are left out; the report names them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.also_left_out.empty()) {
      ASSERT_EQ(::mkfifo((lib + "/" + c.also_left_out).c_str(), 0644), 0);
    }
    ASSERT_TRUE(blank_images());
    fs::remove(work.file("stty-after"));
    auto pane = start(
        "--pace off --cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(all_images()),
        truecolor_xterm, 80, c.rows);
    ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
    ASSERT_TRUE(pane->wait_for(c.status)) << pane->capture();
    const std::string warned = pane->capture();
    EXPECT_EQ(
        std::count(warned.begin(),
                   warned.begin() + static_cast<std::ptrdiff_t>(warned.rfind(c.status)), '\n'),
        c.rows - 1)
        << warned;  // on the terminal's last row
    pane->send_keys("d");
    ASSERT_TRUE(pane->wait_for("Enter Drive Letter to copy files to:")) << pane->capture();
    EXPECT_EQ(pane->capture().find(c.status), std::string::npos) << pane->capture();
    pane->send_keys("a");
    ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for("Done with Disk #2")) << pane->capture();
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for("Please any key to exit"));
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for_end());
    expect_terminal_given_back(0);
    // On the main screen: the warning before the alternate screen, the report after it.
    const std::string sent = read_host_file(work.file("pane-output"));
    const size_t warning =
        sent.find("vorka-builder: warning: D: " + lib + "/out.h: a symbolic link");
    EXPECT_LT(warning, sent.find("\x1b[?1049h"));
    EXPECT_LT(sent.find("\x1b[?1049l"),
              sent.find("vorka-builder: D: " + lib + "/out.h: a symbolic link"));
    fs::remove(work.file("pane-output"));
  }
}

TEST_F(TerminalTest, ResizeStormLeavesTheFinalScreenRight) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:"));
  const std::string before = pane->capture();
  pane->resize(60, 20);
  EXPECT_TRUE(pane->wait_for("80 x 24"))
      << pane->capture();  // too small: a notice, not a garbled screen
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

TEST_F(TerminalTest, KeysTypedWhileTheTerminalIsTooSmallWaitForTheScreen) {
  auto pane = start("--pace off " + machine(all_images()), truecolor_xterm, 60, 20);
  ASSERT_TRUE(pane->wait_for("80 x 24")) << pane->capture();
  pane->send_keys("d");
  // Time for a key taken unseen to move the program on, were it taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane->resize(80, 26);
  ASSERT_TRUE(pane->wait_for("Enter Drive Letter to copy files to")) << pane->capture();

  // Update by update: back at its size, the terminal shows the question
  // unanswered, and only then its answer.
  test_support::VirtualTerminal terminal(26, 80);
  bool seen_question = false;
  for (const std::string& update : updates(pane_output("Enter Drive Letter"))) {
    terminal.feed(update);
    const std::string screen = screen_text(terminal);
    if (screen.find("Enter Drive Letter") != std::string::npos) break;
    seen_question =
        seen_question || screen.find("Drive Letter for Ostrel's SDK CD: ") != std::string::npos;
  }
  EXPECT_TRUE(seen_question);
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

TEST_F(TerminalTest, DrawsOnTheTerminalWhileStandardOutputIsRedirected) {
  TempDir broken;
  test_support::make_sample_cd(broken.file("cd"));
  fs::remove_all(broken.file("cd/WORKSHOP/VORKA/VELKORA/LIB"));
  auto pane = start("--pace off --cdrom D=" + shell_quote(broken.file("cd")) +
                    " --floppy A=" + images[0] + " > " + shell_quote(work.file("out")));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys("  ");  // the second for the failure stop's key wait
  ASSERT_TRUE(pane->wait_for_end()) << pane->capture();
  expect_terminal_given_back(1);
  EXPECT_EQ(read_host_file(work.file("out")), "ERROR\r\nsystem = 1, error = 13\r\n");
}

// While a command runs, the status line tells what the diskette holds so
// far, from each write as it reaches it: every file shows as it is written,
// and each disk's last figures are what the diskette holds.
TEST_F(TerminalTest, TheStatusLineShowsEachFileAsTheCopyWritesIt) {
  auto pane = start("--pace off " + machine(all_images()));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  for (const char* wait : {"Done with Disk #1", "Done with Disk #2", "Please any key to exit"}) {
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for(wait)) << pane->capture();
  }
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);

  // The figures the status line showed, update by update, a disk's apart
  // where they fall back to a new diskette's.
  struct Figures {
    uint64_t files, bytes;
  };
  std::vector<std::vector<Figures>> disks;
  // "| written: 1,234 files, 56,789 bytes" at the status line's end.
  auto written = [](const std::string& status) -> std::optional<Figures> {
    const size_t at = status.find("| written: ");
    if (at == std::string::npos || !status.ends_with(" bytes")) return std::nullopt;
    std::string figures = status.substr(at + 11);
    figures.erase(std::remove(figures.begin(), figures.end(), ','), figures.end());
    Figures found{};
    std::string files_word;
    std::istringstream in(figures);
    if (!(in >> found.files >> files_word >> found.bytes)) return std::nullopt;
    return found;
  };
  test_support::VirtualTerminal terminal(26, 80);
  for (const std::string& update : updates(read_host_file(work.file("pane-output")))) {
    terminal.feed(update);
    const std::optional<Figures> shown = written(terminal.row_text(25));
    if (!shown) continue;
    const Figures figures = *shown;
    if (disks.empty() || figures.bytes < disks.back().back().bytes) disks.emplace_back();
    disks.back().push_back(figures);
  }
  ASSERT_EQ(disks.size(), 3u);
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    uint64_t files = 0, bytes = 0;
    for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk))
      if (path.back() != '/') {
        ++files;
        bytes += fs::file_size(test_support::cd_file(sample.directory, path));
      }
    const std::vector<Figures>& shown = disks[disk - 1];
    std::set<uint64_t> file_counts;
    for (size_t i = 0; i < shown.size(); ++i) {
      file_counts.insert(shown[i].files);
      if (i > 0) {
        EXPECT_GE(shown[i].files, shown[i - 1].files);
      }
    }
    for (uint64_t count = 1; count <= files; ++count)
      EXPECT_EQ(file_counts.count(count), 1u) << count;
    EXPECT_EQ(shown.back().files, files);
    EXPECT_EQ(shown.back().bytes, bytes);
  }
}

}  // namespace
}  // namespace e2e
