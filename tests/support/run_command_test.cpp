// A stuck command costs its test, not the whole run: it is killed, with all
// it started, and reported.
#include "support/run_command.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

// Whether process `pid` ends within a minute: a kill takes effect soon after
// it is sent, not when kill() returns.
bool ends(pid_t pid) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return errno == ESRCH;
  pollfd ended{process, POLLIN, 0};
  const bool gone = ::poll(&ended, 1, 60'000) == 1;
  ::close(process);
  return gone;
}

TEST(ShellCommandRun, GivesTheOutputAndTheExitStatus) {
  const test_support::CommandResult result = test_support::run_command("printf 'a\\nb'; exit 7");
  EXPECT_EQ(result.output, "a\nb");
  EXPECT_EQ(result.exit_status, 7);
}

TEST(ShellCommandRun, AStuckCommandIsKilledWithWhatItStartedAndFailsNamingIt) {
  const struct {
    const char* name;
    std::string command;  // leaves a process running, its pid in $pid_file
  } cases[] = {
      {"never ends", "sleep 1000 & echo $! > \"$pid_file\"; wait"},
      {"ends, but what it started holds its output", "sleep 1000 & echo $! > \"$pid_file\""},
      {"ends its output, not itself",
       "exec > /dev/null; sleep 1000 & echo $! > \"$pid_file\"; wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::TempDir work;
    const std::string command =
        "pid_file=" + test_support::shell_quote(work.file("pid")) + "; " + c.command;
    EXPECT_NONFATAL_FAILURE(test_support::run_command(command, std::chrono::seconds(1)),
                            "still running after 1 s, so killed: " + command);
    std::ifstream pid_file(work.file("pid"));
    pid_t left = 0;
    ASSERT_TRUE(pid_file >> left);
    if (!ends(left)) {
      ADD_FAILURE() << "left running: " << left;
      ::kill(left, SIGKILL);
    }
  }
}

}  // namespace
