// The nested builds (the page, the Windows program) keep the job count of the
// build that runs them: under make they take their jobs from its jobserver.
// A parent build of a small project runs a nested one, as the real ones run;
// both record the job count and the jobserver their make was given.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using media_fixtures::read_host_file;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

const std::string source_dir = VORKA_SOURCE_DIR;

// What a make recipe saw: its -jN ("" without one) and the pipe of its
// jobserver ("" without one).
struct MakeSeen {
  std::string jobs, jobserver;
};

MakeSeen seen(const std::string& record) {
  MakeSeen result;
  std::istringstream(read_host_file(record)) >> result.jobs >> result.jobserver;
  if (result.jobs == "-") result.jobs.clear();
  if (result.jobserver == "-") result.jobserver.clear();
  return result;
}

class NestedBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(work.file("record.sh"))
        << "jobs=- pipe=-\n"
           "for flag in $MAKEFLAGS; do case $flag in\n"
           "  -j*) jobs=$flag ;;\n"
           "  --jobserver-auth=*) end=${flag#*=}; pipe=$(readlink /proc/self/fd/${end%,*} || echo -) ;;\n"
           "esac; done\n"
           "echo \"$jobs $pipe\" > \"$1\"\n";
    run_command("mkdir " + shell_quote(work.file("inner")) + " " + shell_quote(work.file("outer")));
    // $(MAKE) marks the recipe recursive, so that make hands it its jobserver.
    std::ofstream(work.file("inner/CMakeLists.txt"))
        << "cmake_minimum_required(VERSION 3.20)\nproject(inner NONE)\n"
           "add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/built\n"
           "  COMMAND sh " +
               work.file("record.sh") + " " + work.file("inner.txt") +
               " $(MAKE))\n"
               "add_custom_target(inner ALL DEPENDS ${CMAKE_BINARY_DIR}/built)\n";
    std::ofstream(work.file("outer/CMakeLists.txt"))
        << "cmake_minimum_required(VERSION 3.20)\nproject(outer NONE)\n"
           "include(" +
               source_dir +
               "/cmake/nested_build.cmake)\n"
               "add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/built\n"
               "  COMMAND ${CMAKE_COMMAND} -E env ${VORKA_NESTED_BUILD_ENV} sh " +
               work.file("record.sh") + " " + work.file("outer.txt") +
               "\n"
               "  COMMAND ${CMAKE_COMMAND} -E env ${VORKA_NESTED_BUILD_ENV} " +
               source_dir + "/cmake/nested-build " + work.file("inner-build") +
               "\n"
               "  VERBATIM)\n"
               "add_custom_target(outer ALL DEPENDS ${CMAKE_BINARY_DIR}/built)\n";
  }

  // Configures both builds afresh, the outer one with `generator`.
  void configure(const std::string& generator) {
    run_command("rm -rf " + shell_quote(work.file("inner-build")) + " " +
                shell_quote(work.file("outer-build")) + " " + shell_quote(work.file("inner.txt")) +
                " " + shell_quote(work.file("outer.txt")));
    ASSERT_EQ(run_command("cmake -S " + shell_quote(work.file("inner")) + " -B " +
                          shell_quote(work.file("inner-build")) + " >/dev/null")
                  .exit_status,
              0);
    ASSERT_EQ(run_command("cmake -G " + shell_quote(generator) + " -S " +
                          shell_quote(work.file("outer")) + " -B " +
                          shell_quote(work.file("outer-build")) + " >/dev/null")
                  .exit_status,
              0);
  }

  TempDir work;
};

TEST_F(NestedBuildTest, KeepsTheJobCountOfTheBuildThatRunsIt) {
  const bool have_ninja = run_command("command -v ninja >/dev/null").exit_status == 0;
  struct Case {
    const char* what;
    std::string generator, build_options;
    std::string inner_jobs;
    bool shares_the_jobserver;
  } cases[] = {
      {"make -j3: the parent's jobserver", "Unix Makefiles", "-j3", "-j3", true},
      {"a serial make: one job", "Unix Makefiles", "", "", false},
      {"ninja, which hands down no jobserver: VORKA_JOBS", "Ninja", "-j3", "-j2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.generator == "Ninja" && !have_ninja) continue;
    configure(c.generator);
    const test_support::CommandResult built =
        run_command("env -u MAKEFLAGS -u MAKELEVEL VORKA_JOBS=2 cmake --build " +
                    shell_quote(work.file("outer-build")) + " " + c.build_options + " 2>&1");
    EXPECT_EQ(built.exit_status, 0) << built.output;
    EXPECT_EQ(built.output.find("warning"), std::string::npos)
        << built.output;  // make's jobserver warnings
    const MakeSeen inner = seen(work.file("inner.txt")), outer = seen(work.file("outer.txt"));
    EXPECT_EQ(inner.jobs == "-j1" ? "" : inner.jobs, c.inner_jobs);
    if (c.shares_the_jobserver) {
      EXPECT_NE(inner.jobserver, "");
      EXPECT_EQ(inner.jobserver, outer.jobserver);
    } else {
      EXPECT_TRUE(outer.jobserver.empty() || inner.jobserver != outer.jobserver);
    }
  }
  // Run by hand, with no build above it.
  configure("Unix Makefiles");
  EXPECT_EQ(
      run_command("env -u MAKEFLAGS -u MAKELEVEL VORKA_JOBS=2 " + source_dir +
                  "/cmake/nested-build " + shell_quote(work.file("inner-build")) + " >/dev/null")
          .exit_status,
      0);
  EXPECT_EQ(seen(work.file("inner.txt")).jobs, "-j2");
}

}  // namespace
