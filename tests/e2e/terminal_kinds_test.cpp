// What each kind of terminal gets (tmux): colour depths, NO_COLOR, a locale
// without UTF-8, and a terminal that cannot be drawn on.
#include "e2e/terminal_run.h"

#include <algorithm>
#include <sstream>

namespace e2e {
namespace {

TEST_F(TerminalTest, ShowsTheSameFirstQuestionOnEveryColourDepth) {
  struct Depth {
    const char* terminal;
    std::vector<std::string> colours, not_colours;  // as tmux puts them back
  } depths[] = {
      {"TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8",
       {"38;2;255;85;85", "48;2;0;0;170"},
       {"38;5"}},
      {"TERM=xterm-256color LANG=C.UTF-8", {"38;5;203", "48;5;19"}, {"38;2"}},
      {"TERM=screen LANG=C.UTF-8", {"\x1b[1m", "\x1b[31m", "\x1b[44m"}, {"38;", "48;"}},
  };
  std::string first_screen;
  for (const Depth& depth : depths) {
    SCOPED_TRACE(depth.terminal);
    auto pane = start("--pace off " + machine(all_images()), depth.terminal);
    ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
    const std::string screen = pane->capture();
    if (first_screen.empty()) first_screen = screen;
    EXPECT_EQ(screen, first_screen);
    const std::string colours = pane->capture(true);
    for (const std::string& colour : depth.colours)
      EXPECT_NE(colours.find(colour), std::string::npos) << colour;
    for (const std::string& colour : depth.not_colours)
      EXPECT_EQ(colours.find(colour), std::string::npos) << colour;
    pane->send_keys("C-c", false);
    ASSERT_TRUE(pane->wait_for_end());
    expect_terminal_given_back(130);
  }
  EXPECT_NE(first_screen.find("╔═ Drive Locations ═"), std::string::npos) << first_screen;
}

// The SGR parameters of every sequence in `bytes` that sets a colour: 30-49,
// 90-107, or 38/48 with their own.
std::vector<std::string> colour_parameters(const std::string& bytes) {
  std::vector<std::string> found;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::istringstream parameters(bytes.substr(at + 2, end - at - 2));
    for (std::string parameter; std::getline(parameters, parameter, ';');) {
      const int value = parameter.empty() ? 0 : std::stoi(parameter);
      if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107))
        found.push_back(bytes.substr(at + 1, end - at));
    }
  }
  return found;
}

// NO_COLOR: the same colour PC, drawn with no colour sequence at all, only
// the looks a terminal without colours gets. At the failure stop's key wait
// the changer changes nothing, and the status line says what the key does.
TEST_F(TerminalTest, NoColorSendsNoColoursAndTheFailureStopChangesNoDiskette) {
  const std::string cd = cd_without_a_directory();
  auto pane =
      start("--pace off --cdrom " + shell_quote(cd) + " --floppy " + all_images() + " 2> err",
            "TERM=xterm-256color COLORTERM=truecolor NO_COLOR=1 LANG=C.UTF-8");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string screen = pane->capture();
  EXPECT_NE(screen.find("╔═ Drive Locations ═"), std::string::npos) << screen;
  const std::string looks = pane->capture(true);
  EXPECT_NE(looks.find("\x1b[1m"), std::string::npos);  // bright text bold
  EXPECT_NE(looks.find("\x1b[7m"), std::string::npos);  // the status line reverse

  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for("system = 1, error = 13")) << pane->capture();
  EXPECT_TRUE(pane->wait_for("D: CD broken-cd  | stopped: a key ends the program"))
      << pane->capture();
  EXPECT_EQ(pane->capture().find("next key inserts"), std::string::npos) << pane->capture();
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(1);
  EXPECT_EQ(colour_parameters(read_host_file(work.file("pane-output"))),
            std::vector<std::string>{});
  const std::string report = read_host_file(work.file("err"));
  EXPECT_NE(report.find("vorka-builder: A: " + images[1] +
                        ": 0 files, 0 bytes, 1457664 bytes free, never inserted\n"),
            std::string::npos)
      << report;
}

TEST_F(TerminalTest, RefusesATerminalThatCannotMoveItsCursorAndLeavesItAlone) {
  auto pane = start("--pace off " + machine(all_images()), "TERM=dumb LANG=C.UTF-8");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(2);
  // Its one line is all the terminal was sent.
  EXPECT_EQ(pane_output("\n"),
            "vorka-builder: TERM=dumb: this terminal cannot move its cursor\r\n");
}

TEST_F(TerminalTest, DrawsWithoutUtf8WhenTheLocaleHasNone) {
  auto pane = start("--pace off " + machine(all_images()), "TERM=xterm-256color LANG=C");
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  const std::string output = pane_output("Drive Letter for Ostrel's SDK CD:");
  EXPECT_TRUE(std::none_of(output.begin(), output.end(), [](char c) { return c & 0x80; }));
  test_support::VirtualTerminal terminal(26, 80);
  terminal.feed(output);
  EXPECT_TRUE(terminal.problems().empty()) << terminal.problems()[0];
  const std::string screen = screen_text(terminal);
  EXPECT_NE(screen.find("┌─ VORKA Diskette Builder v1.0 ─"), std::string::npos) << screen;
  EXPECT_NE(screen.find("│This program builds a set of VORKA diskettes from the"),
            std::string::npos);
  pane->send_keys("C-c", false);
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(130);
}

}  // namespace
}  // namespace e2e
