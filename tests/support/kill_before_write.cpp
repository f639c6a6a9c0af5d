/*
 * Forks a child that runs the given work under ptrace and stops at its system calls, so the parent
 * can count chosen calls or kill the child before one takes effect. The public functions share one
 * tracing loop: the counting ones pass 0 as the kill position, which the counter never equals, and
 * the killing ones turn the -1 of a killed child into false. The work runs in a forked copy of the
 * process, so changes it makes to ordinary memory are lost to the caller.
 */
#include "support/kill_before_write.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace test_support {

namespace {

// Runs `work` traced in a child, killed at the `kill_at`-th call of any of
// `system_calls` (never when 0); the calls it made, or -1 when killed.
int run_traced(std::initializer_list<long> system_calls, int kill_at,
               const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);  // waits for the parent to take over
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int calls = 0;
  int pending_signal = 0;
  while (true) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(intptr_t{pending_signal}));
    pending_signal = 0;
    if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    if (WIFEXITED(status) || WIFSIGNALED(status)) return calls;
    // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system call stops, which tells them from a real
    // SIGTRAP.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pending_signal = WSTOPSIG(status);  // an ordinary signal: deliver it
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info);
    const bool counted = std::find(system_calls.begin(), system_calls.end(),
                                   static_cast<long>(info.entry.nr)) != system_calls.end();
    // A call stops the child on entry and again on exit, so only entries count. With kill_at 3,
    // two calls run and the third never starts; the waitpid then reaps the child.
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && counted && ++calls == kill_at) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
  }
}

}  // namespace

bool run_killed_before_write(int write_number, const std::function<void()>& work) {
  return run_traced({SYS_pwrite64, SYS_pwritev}, write_number, work) >= 0;
}

bool run_killed_before_system_call(long system_call, int call_number,
                                   const std::function<void()>& work) {
  return run_traced({system_call}, call_number, work) >= 0;
}

int count_writes(const std::function<void()>& work) {
  return run_traced({SYS_pwrite64, SYS_pwritev}, 0, work);
}

int count_system_calls(long system_call, const std::function<void()>& work) {
  return run_traced({system_call}, 0, work);
}

}  // namespace test_support
