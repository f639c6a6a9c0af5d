// Starting the command interpreter, its return codes, standard output and
// the end of the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/drives.h"
#include "platform/host/terminal/descriptor_sink.h"
#include "platform/interpreter.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using host::ProgramResult;
using test::TestMachine;
using test_support::TempDir;

// A machine with drive C: holding interpreters of the test's own.
class RunCommandTest : public ::testing::Test {
 protected:
  RunCommandTest() : pc({"--drive", "C=" + disk.path()}) {
    mkdir(disk.file("BIN").c_str(), 0755);
    mkdir(disk.file("EMPTY").c_str(), 0755);
    for (const char* file : {"SHELL.COM", "BIN/COMMAND.COM", "COMMAND.COM", "DATA.TXT"})
      std::ofstream(disk.file(file)) << "x";
  }

  // Binds `file` to an interpreter that records its tail and ends with `result`.
  void install(const std::string& file, ProgramResult result) {
    pc.machine().programs().install(file, [this, file, result](const std::string& tail) {
      started.push_back(file + tail);
      return result;
    });
  }

  TempDir disk;
  TestMachine pc;
  std::vector<std::string> started;
};

TEST_F(RunCommandTest, CommandTextOfUpTo121Characters) {
  pc.machine().environment().set("COMSPEC", "C:\\SHELL.COM");
  install("C:\\SHELL.COM", {0, 0});
  const std::string longest(121, 'x');
  EXPECT_EQ(run_command(longest.c_str()), 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], "C:\\SHELL.COM /c " + longest);

  error_number = 0;
  EXPECT_EQ(run_command((longest + "x").c_str()), -1);
  EXPECT_EQ(error_number, E2BIG);
  EXPECT_EQ(started.size(), 1u);  // nothing started
}

TEST_F(RunCommandTest, ReturnCodeCarriesTheTerminationType) {
  pc.machine().environment().set("COMSPEC", "C:\\SHELL.COM");
  struct Case {
    ProgramResult result;
    int16_t expected;
  } cases[] = {{{0, 0}, 0}, {{3, 0}, 3}, {{0, 1}, 256}, {{5, 1}, 261}, {{1, 2}, 513}};
  for (const Case& c : cases) {
    install("C:\\SHELL.COM", c.result);
    EXPECT_EQ(run_command("copy x y"), c.expected);
  }
}

TEST_F(RunCommandTest, ComspecThenCurrentDirectoryThenPath) {
  install("C:\\COMMAND.COM", {7, 0});
  install("C:\\BIN\\COMMAND.COM", {9, 0});
  install("C:\\SHELL.COM", {1, 0});
  host::DosEnvironment& environment = pc.machine().environment();
  environment.set("PATH", "C:\\NOWHERE;C:\\BIN");

  environment.set("COMSPEC", "C:\\SHELL.COM");
  EXPECT_EQ(run_command("dir"), 1);

  // A missing COMSPEC file: command.com from the current directory, with
  // ENOENT left behind from the failed try.
  environment.set("COMSPEC", "C:\\GONE.COM");
  error_number = 0;
  EXPECT_EQ(run_command("dir"), 7);
  EXPECT_EQ(error_number, ENOENT);

  // COMSPEC naming a directory fails with EACCES and falls back too.
  environment.set("COMSPEC", "C:\\BIN");
  EXPECT_EQ(run_command("dir"), 7);

  // Only along PATH.
  environment.unset("COMSPEC");
  change_directory("EMPTY");
  error_number = 0;
  EXPECT_EQ(run_command("dir"), 9);
  EXPECT_EQ(error_number, ENOENT);

  // A file that is not a program stops the search at once.
  environment.set("COMSPEC", "C:\\DATA.TXT");
  EXPECT_EQ(run_command("dir"), -1);
  EXPECT_EQ(error_number, ENOEXEC);
}

TEST_F(RunCommandTest, NoInterpreterAnywhere) {
  pc.machine().environment().unset("COMSPEC");
  pc.machine().environment().set("PATH", "C:\\NOWHERE");
  change_directory("EMPTY");
  error_number = 0;
  EXPECT_EQ(run_command("copy a b"), -1);
  EXPECT_EQ(error_number, ENOENT);
}

TEST_F(RunCommandTest, ErrorNumberKeepsTheLastEarlierFailure) {
  pc.machine().environment().set("COMSPEC", "C:\\SHELL.COM");
  install("C:\\SHELL.COM", {1, 0});
  error_number = 0;
  EXPECT_EQ(run_command("copy a b"), 1);
  EXPECT_EQ(error_number, 0);
  make_directory("BIN");
  ASSERT_EQ(error_number, EACCES);
  EXPECT_EQ(run_command("copy a b"), 1);
  EXPECT_EQ(error_number, EACCES);
}

TEST(EndProcess, ExitCodeIsTheLowByteOfTheStatus) {
  struct Case {
    int16_t status;
    int exit_code;
  } cases[] = {{0, 0}, {1, 1}, {256, 0}, {257, 1}, {-1, 255}};
  for (const Case& c : cases) {
    TestMachine pc;
    EXPECT_EQ(pc.run([&] { end_process(c.status); }), c.exit_code) << c.status;
  }
}

TEST(StandardOutput, LinesAndFormattedText) {
  TestMachine pc;
  write_line("ERROR");
  write_formatted("system = %d, error = %d\n", 1, 13);
  EXPECT_EQ(pc.output(), "ERROR\nsystem = 1, error = 13\n");
}

TEST(StandardOutput, ConsoleWritesAtTheCursorAsDos) {
  host::VideoAdapter video(host::AdapterKind::colour);
  host::StandardOutput output(host::StandardOutput::Target::console, nullptr, video);
  video.set_cursor(24, 70);
  output.write("ERROR\nA\tB");
  // The text wrapped and the last row scrolled the whole screen up.
  EXPECT_EQ(video.cell(23 * 80 + 70) & 0xFF, 'E');
  EXPECT_EQ(video.cell(23 * 80 + 74) & 0xFF, 'R');
  EXPECT_EQ(video.cell(24 * 80 + 0) & 0xFF, 'A');
  EXPECT_EQ(video.cell(24 * 80 + 8) & 0xFF, 'B');
  EXPECT_EQ(video.cursor_row(), 24);
  EXPECT_EQ(video.cursor_column(), 9);
}

// Redirected, a line end is carriage return and line feed, as DOS's text
// mode writes it; a carriage return already there stays.
TEST(StandardOutput, RedirectedLineEndsAreCarriageReturnAndLineFeed) {
  TempDir dir;
  const int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  host::VideoAdapter video(host::AdapterKind::colour);
  {
    host::DescriptorSink file(fd);
    host::StandardOutput output(host::StandardOutput::Target::file, &file, video);
    output.write("ERROR\nsystem = 1, error = 13\n\nA\r\nB");
  }
  ::close(fd);
  std::ifstream written(dir.file("out"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            "ERROR\r\nsystem = 1, error = 13\r\n\r\nA\r\r\nB");
}

TEST(StandardOutput, RedirectedOutputCollectsIn512Bytes) {
  TempDir dir;
  const int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  host::VideoAdapter video(host::AdapterKind::colour);
  auto size = [&] {
    struct stat info {};
    ::stat(dir.file("out").c_str(), &info);
    return info.st_size;
  };
  {
    host::DescriptorSink file(fd);
    host::StandardOutput output(host::StandardOutput::Target::file, &file, video);
    output.write(std::string(511, 'x'));
    EXPECT_EQ(size(), 0);
    output.write("yz");
    EXPECT_EQ(size(), 512);
  }
  EXPECT_EQ(size(), 513);  // the rest at the end
  ::close(fd);
}

}  // namespace
