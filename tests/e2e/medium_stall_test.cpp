// The built program in a terminal against a diskette that stops answering in
// the middle of a copy: a FUSE file system of the tests' own holds one of its
// writes for 7 s.
#include <algorithm>
#include <iterator>

#include "e2e/terminal_run.h"
#include "support/stalling_medium.h"

namespace e2e {
namespace {

TEST_F(TerminalTest, ADisketteThatStopsAnsweringIsNamedOnTheStatusLineUntilItAnswers) {
  fs::create_directory(work.file("drive"));
  const test_support::StallingMedium medium(images[0], work.file("stall"), work.file("drive"));
  if (!medium.mounted()) GTEST_SKIP() << "no FUSE mount here: " << medium.why_not();
  auto pane = start("--pace off " + machine(medium.path() + "," + images[1] + "," + images[2]));
  ASSERT_TRUE(pane->wait_for("Drive Letter for Ostrel's SDK CD:")) << pane->capture();
  pane->send_keys("da");
  ASSERT_TRUE(pane->wait_for("Press any Key when ready"));
  medium.stall_next_write();
  pane->send_keys(" ");  // disk 1's copies begin: their first write hangs
  const std::string not_answering = "A: not answering for ";
  ASSERT_TRUE(pane->wait_for(not_answering)) << pane->capture();
  EXPECT_TRUE(medium.stall_taken());
  ASSERT_TRUE(pane->wait_for("Done with Disk #1")) << pane->capture();
  EXPECT_EQ(pane->capture().find(not_answering), std::string::npos) << pane->capture();
  for (const char* wait : {"Done with Disk #2", "Please any key to exit"}) {
    pane->send_keys(" ");
    ASSERT_TRUE(pane->wait_for(wait)) << pane->capture();
  }
  pane->send_keys(" ");
  ASSERT_TRUE(pane->wait_for_end());
  expect_terminal_given_back(0);
  expect_three_good_diskettes();

  // Update by update: the status line counted the seconds from 5 while the
  // write hung, and gave the line back to the copy once it went on, before
  // disk 1 was done.
  test_support::VirtualTerminal terminal(26, 80);
  std::vector<std::string> shown;  // each status line that differs from the one before
  for (const std::string& update : updates(read_host_file(work.file("pane-output")))) {
    terminal.feed(update);
    const std::string status = terminal.row_text(25);
    if (screen_text(terminal).find("Done with Disk #1") != std::string::npos) break;
    if (shown.empty() || shown.back() != status) shown.push_back(status);
  }
  const auto first = std::find_if(shown.begin(), shown.end(), [&](const std::string& status) {
    return status.find(not_answering) != std::string::npos;
  });
  ASSERT_NE(first, shown.end());
  const std::string first_shown = first->substr(0, first->find_last_not_of(' ') + 1);
  EXPECT_TRUE(first_shown == not_answering + "5 s" || first_shown == not_answering + "6 s")
      << first_shown;
  const auto last = std::find_if(shown.rbegin(), shown.rend(), [&](const std::string& status) {
    return status.find(not_answering) != std::string::npos;
  });
  ASSERT_NE(last, shown.rbegin()) << "still shown when disk 1 was done: " << *last;
  EXPECT_NE(std::prev(last)->find("| written: "), std::string::npos) << *std::prev(last);
}

}  // namespace
}  // namespace e2e
