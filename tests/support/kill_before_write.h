#pragma once
// Interrupting work the way a kill does, at every point where it matters:
// between two writes to the medium.
#include <functional>

namespace test_support {

// Runs `work` in a forked child process and kills it (SIGKILL) on entry to its
// `write_number`-th positioned write system call (pwrite or pwritev, counted
// from 1), before that write happens. Returns true when the work ended before making that many writes.
// `work` must not use test assertions: the child only ever exits.
bool run_killed_before_write(int write_number, const std::function<void()>& work);

// The positioned writes `work` makes when it runs to its end, in a child.
int count_writes(const std::function<void()>& work);

// The calls of `system_call` (SYS_pread64 ...) that `work` makes when it
// runs to its end, in a child.
int count_system_calls(long system_call, const std::function<void()>& work);

// The same at the `call_number`-th call of any system call (SYS_write ...).
bool run_killed_before_system_call(long system_call, int call_number,
                                   const std::function<void()>& work);

}  // namespace test_support
