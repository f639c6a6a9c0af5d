// The tests' main: GoogleTest's own, but a failed set-up fails the tests it
// was for. GoogleTest marks the tests of a suite whose SetUpTestSuite (or of
// a run whose environment's SetUp) failed as skipped, and ctest takes a
// skipped test for no fault, so a broken set-up would pass the run. A
// deliberate GTEST_SKIP is no failure and still shows as skipped.
#include <gtest/gtest.h>

namespace {

class FailedSetUpFailsItsTests : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    const testing::TestSuite* suite = run.current_test_suite();
    if (run.ad_hoc_test_result().Failed())
      ADD_FAILURE() << "the test environment's set-up failed";
    else if (suite != nullptr && suite->ad_hoc_test_result().Failed())
      ADD_FAILURE() << test.test_suite_name() << "'s SetUpTestSuite failed";
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // After the result printer, which then reports the failure added here.
  testing::UnitTest::GetInstance()->listeners().Append(new FailedSetUpFailsItsTests);
  return RUN_ALL_TESTS();
}
