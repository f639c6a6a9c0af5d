/*
 * Starts a shell in its own session with its standard output on a pipe, then collects that output
 * until the child has ended and the pipe is drained, or the time limit passes. The waiting loop
 * takes any child and descriptor, so it also serves callers that start the child themselves. It
 * reaps the child, so a caller must not wait for it again.
 */
#include "support/run_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace test_support {

CommandResult run_command(const std::string& command_line, std::chrono::seconds limit) {
  CommandResult result;
  int output[2];
  // Close-on-exec keeps both pipe ends out of the shell; only the copy that dup2 makes as its
  // standard output survives the exec.
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for: " << command_line;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // A session of its own: its process group can be ended as a whole, and it
  // is never stopped for touching the terminal the tests run in.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char shell[] = "/bin/sh", dash_c[] = "-c";
  char* argv[] = {shell, dash_c, const_cast<char*>(command_line.c_str()), nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, shell, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  // The parent's write end has to go before reading starts, or the pipe would never reach its end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned == 0) {
    const int status = read_until_child_ends(
        child, output[0], command_line, [&](std::string_view bytes) { result.output += bytes; },
        limit);
    // A shell ended by SIGKILL (9) gives 137, the way a shell itself reports it.
    if (WIFEXITED(status))
      result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result.exit_status = 128 + WTERMSIG(status);
  } else {
    ADD_FAILURE() << "cannot start /bin/sh for: " << command_line;
  }
  ::close(output[0]);
  return result;
}

int read_until_child_ends(pid_t child, int fd, const std::string& what,
                          const std::function<void(std::string_view)>& take,
                          std::chrono::seconds limit) {
  // One deadline covers the whole wait, so steady output or interrupted polls cannot stretch the
  // limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Readable once the child has ended (through syscall: this C library's
  // header declares no C linkage for C++).
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  bool reading = true, running = ended >= 0;
  while (reading || running) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // poll skips negative descriptors and leaves their revents 0, so a side that is finished no
    // longer wakes the loop.
    pollfd watched[2] = {{reading ? fd : -1, POLLIN, 0}, {running ? ended : -1, POLLIN, 0}};
    if (::poll(watched, 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Not only POLLIN counts: a hang-up or error must also lead to the read, which then returns 0
    // or fails and ends the reading.
    if (watched[0].revents != 0) {
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0)
        take(std::string_view(buffer, static_cast<size_t>(got)));
      else if (got == 0 || errno != EINTR)
        reading = false;
    }
    if (watched[1].revents != 0) running = false;
  }
  // The child is not reaped yet, so its number cannot have passed to another process, even if it
  // ended and only a descendant still holds the output.
  if (reading || running) {
    ::kill(-child, SIGKILL);
    ADD_FAILURE() << "still running after " << limit.count() << " s, so killed: " << what;
  }
  if (ended >= 0) ::close(ended);
  int status = -1;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Single quotes keep everything literal except a single quote itself, which closes the word, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'. Empty text becomes '', still one word.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace test_support
