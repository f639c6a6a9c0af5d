// VORKACMD.COM on its own in DOSBox: CASES.COM runs it once for each
// command tail of the COPY cases that the hosted interpreter runs too
// (support/copy_cases.h), on the same drives. VERIFY.COM then tries the
// compare behind /V.
#include <gtest/gtest.h>

#include "dosbox_session.h"
#include "support/copy_cases.h"
#include "support/temp_dir.h"

namespace {

using copy_cases::bytes_of;
using copy_cases::write_host_file;
using dos_test::lines_of;
using dos_test::read_file;
using test_support::TempDir;

// CASES.COM's list of the table's command tails, and VERIFY.COM's pairs.
void make_host_files(const TempDir& folder) {
  // A case that sets a memory size gets it as a prefix, so 64 and a tail make "64|" and the tail.
  // Each line ends in CR and LF.
  std::string cases;
  for (const copy_cases::CopyCase& c : copy_cases::cases)
    cases += (c.vorkacmd_kb > 0 ? std::to_string(c.vorkacmd_kb) + "|" : "") + c.tail + "\r\n";
  write_host_file(folder.file("c/CASES.TXT"), cases);

  // At 70,000 bytes the file is larger than a 64 KB segment, so a compare cannot hold it in one.
  const std::string base = bytes_of(70000, 7);
  std::string last = base;
  // One flipped bit in the last byte keeps the length equal, so only a compare that reads to the
  // very end finds it.
  last.back() ^= 1;
  std::string piece = base;
  // The same single-bit change, but at offset 65,100, with equal bytes before and after it.
  piece[65100] ^= 1;
  const std::pair<const char*, std::string> verify_files[] = {
      {"BASE", base},
      {"COPY", base},
      {"LAST", last},
      {"PIECE", piece},
      {"EMPTY", ""},
      {"NONE", ""},
      {"SHORT", base.substr(0, base.size() - 1)}};
  for (const auto& [name, bytes] : verify_files)
    write_host_file(folder.file(std::string("c/VERIFY/") + name), bytes);
}

// All tests share one DOSBox session, which runs before the first of them. They only read the
// files and the log it left, so their order does not matter.
class CopyCommandTest : public ::testing::Test {
 protected:
  // The order counts: the drives and the lists must be on the host before DOSBox starts, and the
  // log can be read only after it has ended.
  static void SetUpTestSuite() {
    folder = new TempDir;
    copy_cases::make_drives(*folder, copy_cases::Interpreter::vorkacmd);
    make_host_files(*folder);
    // Drive A becomes the current drive with \CUR as its directory. The second cd sets the
    // directory of drive D without switching to it, so tails with relative paths resolve as the
    // cases expect.
    dos_test::run_session(*folder, "svga_s3", folder->file("d"), copy_cases::image(*folder), {},
                          "a:\ncd \\CUR\ncd D:\\SRC\n"
                          "C:\\CASES.COM C:\\CASES.TXT C:\\OUT\\LOG.TXT C:\\VORKACMD.COM"
                          " > C:\\OUT\\STDOUT.TXT\n"
                          "C:\\VERIFY.COM > C:\\OUT\\VERIFY.TXT\n");
    log = new std::vector<std::string>(lines_of(read_file(folder->file("c/OUT/LOG.TXT"))));
  }

  static void TearDownTestSuite() {
    delete log;
    delete folder;
  }

  // Reads a file of the session from the host's side; the path is relative to the shared folder.
  static std::string host(const std::string& path) { return read_file(folder->file(path)); }

  static TempDir* folder;
  static std::vector<std::string>* log;
};

TempDir* CopyCommandTest::folder = nullptr;
std::vector<std::string>* CopyCommandTest::log = nullptr;

// The caller's verify flag and memory are kept too: CASES.COM looks.
TEST_F(CopyCommandTest, EachCommandTailGivesItsReturnCodeAndMessages) {
  // The log holds what CASES.COM noted for the tails, while standard output was redirected to a
  // file of its own and is compared separately.
  copy_cases::expect_each_outcome(*folder, *log, copy_cases::Interpreter::vorkacmd);
  EXPECT_EQ(lines_of(host("c/OUT/STDOUT.TXT")), copy_cases::standard_output);
}

TEST_F(CopyCommandTest, FilesArriveWholeWhereThePathsSay) {
  copy_cases::expect_files_arrived_whole(*folder);
}

TEST_F(CopyCommandTest, OnlyTheMatchingPlainFilesAreCopied) {
  copy_cases::expect_only_the_matching_plain_files_copied(*folder);
}

TEST_F(CopyCommandTest, FailuresLeaveNoFileAndKeepWhatWasThere) {
  copy_cases::expect_failures_left_no_file(*folder);
}

TEST_F(CopyCommandTest, CompareTellsTheSameBytesFromDifferentOnes) {
  // The list follows the order of VERIFY.COM's output: seven pairs with the small buffer, then the
  // same seven with all of it, 14 lines in total. The first is "BASE COPY small: same". SHORT is
  // tried on both sides, so a file that ends early must be noticed whichever comes first.
  std::vector<std::string> expected;
  for (const char* buffer : {"small", "all"})
    for (const auto& [pair, result] :
         std::vector<std::pair<std::string, std::string>>{{"BASE COPY", "same"},
                                                          {"BASE LAST", "different"},
                                                          {"BASE PIECE", "different"},
                                                          {"BASE SHORT", "different"},
                                                          {"SHORT BASE", "different"},
                                                          {"EMPTY NONE", "same"},
                                                          {"EMPTY BASE", "different"}})
      expected.push_back(pair + " " + buffer + ": " + result);
  EXPECT_EQ(lines_of(host("c/OUT/VERIFY.TXT")), expected);
}

}  // namespace
