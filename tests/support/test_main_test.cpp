// The tests' main as ctest sees its runs: gtest_discover_tests counts a run
// whose output holds "[  SKIPPED ]" as skipped whatever its exit status, so a
// failed set-up must neither print that nor exit 0.
#include <gtest/gtest.h>

#include "support/run_command.h"

namespace {

TEST(TestMain, AFailedSetUpFailsItsTestsWhileADeliberateSkipStaysSkipped) {
  const struct Case {
    const char* environment;
    const char* filter;
    bool passes;
    bool shows_skipped;
  } cases[] = {
      {"", "BrokenSuiteSetUp.*", false, false},
      {"BROKEN_ENVIRONMENT=1 ", "Passing.*", false, false},
      {"", "DeliberateSkip.*", true, true},
      {"", "Passing.*", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + c.filter);
    const test_support::CommandResult run = test_support::run_command(
        std::string(c.environment) + test_support::shell_quote(VORKA_SET_UP_CASES_EXE) +
        " --gtest_filter=" + c.filter + " 2>&1");
    EXPECT_EQ(run.exit_status == 0, c.passes) << run.output;
    EXPECT_EQ(run.output.find("[  SKIPPED ]") != std::string::npos, c.shows_skipped) << run.output;
  }
}

}  // namespace
