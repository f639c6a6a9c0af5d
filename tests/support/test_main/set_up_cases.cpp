// Suites whose set-ups fail or skip, for test_main_test.cpp to run through
// the tests' main.
#include <gtest/gtest.h>

namespace {

class BrokenSuiteSetUp : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(false) << "the suite's fixture cannot be made"; }
};

TEST_F(BrokenSuiteSetUp, NeverRuns) {}

TEST(DeliberateSkip, SkipsForAMissingTool) { GTEST_SKIP() << "no such tool here"; }

class BrokenEnvironment : public testing::Environment {
  void SetUp() override { FAIL() << "the environment cannot be made"; }
};

TEST(Passing, Passes) { SUCCEED(); }

}  // namespace

// The environment only when asked for, so that the other suites show alone.
int register_broken_environment = [] {
  if (std::getenv("BROKEN_ENVIRONMENT") != nullptr)
    testing::AddGlobalTestEnvironment(new BrokenEnvironment);
  return 0;
}();
