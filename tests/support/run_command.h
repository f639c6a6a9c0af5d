#pragma once
// Running a shell command line from a test and capturing its output.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace test_support {

struct CommandResult {
  int exit_status = -1;  // 128 + the signal number when killed by a signal
  std::string output;    // standard output; standard error goes to the test log
};

// Far beyond what any command of the tests takes on a slow, loaded machine:
// a run still going then is stuck.
constexpr std::chrono::seconds stuck_after{120};

// Runs `command_line` with /bin/sh in a session of its own. A stuck run has
// its process group killed and fails the test, naming the command, so that it
// costs one test and not the whole run's time limit.
CommandResult run_command(const std::string& command_line,
                          std::chrono::seconds limit = stuck_after);

// Passes what `child` writes to `fd` to `take` until the child has ended and
// `fd` is at its end (or reports an error, as a terminal's master does), and
// returns the child's wait status. A stuck child is handled as in
// run_command; `child` must lead its process group.
int read_until_child_ends(pid_t child, int fd, const std::string& what,
                          const std::function<void(std::string_view)>& take,
                          std::chrono::seconds limit = stuck_after);

// `text` quoted as one word for /bin/sh.
std::string shell_quote(const std::string& text);

}  // namespace test_support
