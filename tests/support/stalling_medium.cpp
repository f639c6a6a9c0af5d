/*
 * Forks the FUSE server, waits until the mount point really shows a FUSE file system, and takes
 * both down again. `server_` is a process number only while there is a child left to reap, which
 * is what makes unmounting twice harmless. Whatever prevents the mount ends up as text in
 * `why_not_`. The stall travels through the control file: the test creates it, and the server
 * removes it at the next write.
 */
#include "support/stalling_medium.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/run_command.h"

namespace test_support {

namespace {

constexpr long fuse_magic = 0x65735546;  // statfs's f_type of a FUSE mount

// Before the mount, statfs reports the file system that holds the empty folder, so the type tells
// the two states apart.
bool is_fuse_mount(const std::string& path) {
  struct statfs about;
  return ::statfs(path.c_str(), &about) == 0 && about.f_type == fuse_magic;
}

// Gives "" when the file cannot be opened.
std::string file_text(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

}  // namespace

StallingMedium::StallingMedium(const std::string& image, const std::string& control,
                               const std::string& mount_point)
    : control_(control),
      mount_point_(mount_point),
      path_(mount_point + "/" + std::filesystem::path(image).filename().string()) {
  const std::string server = VORKA_STALLING_MEDIUM_EXE;
  if (server.empty()) {
    why_not_ = "the tests were built without libfuse3";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "no /dev/fuse to use";
    return;
  }
  // A control file left from before would stall the first write unasked.
  std::filesystem::remove(control_);
  const std::string log = control_ + ".log";
  // Taken before the fork, so that the child can tell whether its parent ended before prctl took
  // effect; no signal would come for that.
  const pid_t parent = ::getpid();
  server_ = ::fork();
  if (server_ == 0) {
    // The server ends with the tests, should they end before unmounting.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output >= 0) {
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
    ::execl(server.c_str(), server.c_str(), image.c_str(), control_.c_str(), mount_point_.c_str(),
            static_cast<char*>(nullptr));
    // Reached only when exec failed. The message goes to the log, which the constructor quotes in
    // `why_not_`, and _exit avoids running the tests' own exit handlers in the child.
    constexpr char cannot_run[] = "cannot run the server\n";
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, cannot_run, sizeof cannot_run - 1);
    ::_exit(127);
  }
  if (server_ < 0) {
    why_not_ = "cannot start the server";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + stuck_after;
  while (!is_fuse_mount(mount_point_)) {
    int status = 0;
    // WNOHANG returns 0 while the server still runs. Once it is reaped here its number may be
    // reused, so `server_` is cleared and never signalled.
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      why_not_ = "the server could not mount it: " + file_text(log);
      return;
    }
    // The log is read first for the reason, then the server that never mounted is ended.
    if (std::chrono::steady_clock::now() > deadline) {
      why_not_ = "the server did not mount it in time: " + file_text(log);
      unmount();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

StallingMedium::~StallingMedium() { unmount(); }

void StallingMedium::unmount() {
  if (server_ < 0) return;
  // Lazily: a program that still has the image open cannot keep it mounted;
  // the server ends once the kernel lets go.
  if (is_fuse_mount(mount_point_))
    run_command("fusermount3 -u -z " + shell_quote(mount_point_) + " 2>/dev/null");
  ::kill(server_, SIGTERM);
  // Blocks until the server is gone, leaving no zombie.
  int status = 0;
  ::waitpid(server_, &status, 0);
  server_ = -1;
}

// Opening the stream creates the empty file and the temporary closes it at once. One file means
// one stall, so asking twice before a write still gives one.
void StallingMedium::stall_next_write() const { std::ofstream{control_}; }

// Meaningful only after stall_next_write: with no stall asked for, the file is absent as well.
bool StallingMedium::stall_taken() const { return !std::filesystem::exists(control_); }

}  // namespace test_support
