/*
 * Holds a table of COPY command tails with the return code and messages each must give, builds the
 * drives they run on and checks the results. make_drives comes before the first case, and the
 * expect functions look at the log, the message files and the image once the whole table has run.
 * The parts are tied by literal names: a case's name is also that of its message file, and the
 * lists of arrived and absent files follow from the tails. A changed tail or source file therefore
 * needs a matching change in the checks.
 */
#include "support/copy_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/dos_text.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"

namespace copy_cases {

namespace {

namespace fs = std::filesystem;
using media_fixtures::read_host_file;
using test_support::TempDir;

// The eight spaces belong to the message, since lines are compared whole. Both strings must stay
// above cases and standard_output, which copy them: globals of one source file are initialised in
// the order of their definition.
const std::string none_copied = "        0 file(s) copied";
const std::string one_copied = "        1 file(s) copied";

}  // namespace

// clang-format off
const std::vector<CopyCase> cases = {
    // What is copied.
    {"DIR", "/c copy D:\\SRC A:\\DIR /v >C:\\OUT\\DIR.TXT", {0,
     {"D:\\SRC\\A.DAT", "D:\\SRC\\EMPTY.TXT", "D:\\SRC\\ONE.TXT", "D:\\SRC\\TWO.TXT",
      "        4 file(s) copied"}}},
    {"ATTR", "/c copy A:\\ATTR C:\\T /v >C:\\OUT\\ATTR.TXT", {0,
     {"A:\\ATTR\\NORMAL.TXT", "A:\\ATTR\\RDONLY.TXT", "        2 file(s) copied"}}},
    {"STAR", "/c copy D:\\SRC\\*.TXT A:\\STAR >C:\\OUT\\STAR.TXT", {0,
     {"D:\\SRC\\EMPTY.TXT", "D:\\SRC\\ONE.TXT", "D:\\SRC\\TWO.TXT", "        3 file(s) copied"}}},
    {"QUEST", "/c copy D:\\SRC\\???.* A:\\QUEST >C:\\OUT\\QUEST.TXT", {0,
     {"D:\\SRC\\A.DAT", "D:\\SRC\\ONE.TXT", "D:\\SRC\\TWO.TXT", "        3 file(s) copied"}}},
    {"EMPTYDIR", "/c copy D:\\EMPTY A:\\DIR >C:\\OUT\\EMPTYDIR.TXT", {0, {none_copied}}},
    // Where it goes: paths from each drive's current directory.
    {"REL", "/c copy D:TWO.TXT A:IN /v >C:\\OUT\\REL.TXT", {0, {one_copied}}},
    {"UP", "/c copy D:..\\SRC\\ONE.TXT A:..\\UP >C:\\OUT\\UP.TXT", {0, {one_copied}}},
    {"DEFAULT", "/c copy D:ONE.TXT /v >NUL", {0, {}}},
    {"RENAME", "/C COPY D:\\SRC\\ONE.TXT A:\\DIR\\RENAMED.TXT /V >C:\\OUT\\RENAME.TXT", {0, {one_copied}}},
    {"GLUED", "/c copy D:\\SRC\\TWO.TXT A:\\DIR\\GLUED.TXT/v >C:\\OUT\\GLUED.TXT", {0, {one_copied}}},
    // More than all the memory there is, and more than a small buffer.
    {"BIG", "/c copy C:\\BIG\\BIG.BIN A:\\DIR /v >C:\\OUT\\BIG.TXT", {0, {one_copied}}},
    {"SMALLBUF", "/c copy C:\\BIG\\MID.BIN A:\\DIR /v >C:\\OUT\\SMALLBUF.TXT", {0, {one_copied}},
     std::nullopt, 24},
    // Where the messages go.
    {"APPEND", "/c copy D:\\SRC\\ONE.TXT A:\\DIR\\APPENDED.TXT >>C:\\OUT\\APPEND.TXT", {0,
     {"earlier", one_copied}}},
    {"NULEXT", "/c copy D:\\SRC\\ONE.TXT A:\\DIR\\NULEXT.TXT > nul.txt", {0, {}}},
    {"PLAIN", "/c copy D:\\SRC\\TWO.TXT A:\\STAR", {0, {}}},
    {"BADOUT", "/c copy D:\\SRC\\ONE.TXT A:\\ >C:\\NODIR\\X.TXT", {1, {}}},
    {"NOSLASHC", "copy D:\\SRC\\ONE.TXT A:\\", {1, {}}},
    // What fails.
    {"NOFILE", "/c copy D:\\SRC\\NONE.TXT A:\\ /v >C:\\OUT\\NOFILE.TXT", {1,
     {"File not found - D:\\SRC\\NONE.TXT", none_copied}}},
    {"NOMATCH", "/c copy D:\\SRC\\*.XYZ A:\\ >C:\\OUT\\NOMATCH.TXT", {1,
     {"File not found - D:\\SRC\\*.XYZ", none_copied}}},
    {"NODIR", "/c copy D:\\SRC A:\\NODIR /v >C:\\OUT\\NODIR.TXT", {1, {"Invalid directory - A:\\NODIR"}}},
    {"MISSING", "/c copy D:\\MISSING A:\\DIR /v >C:\\OUT\\MISSING.TXT", {1,
     {"File not found - D:\\MISSING", none_copied}}},
    {"NOPATH", "/c copy D:\\SRC\\ONE.TXT A:\\NO\\ONE.TXT >C:\\OUT\\NOPATH.TXT", {1,
     {"File creation error - A:\\NO\\ONE.TXT", none_copied}}},
    {"NODIR2", "/c copy D:\\SRC\\ONE.TXT A:\\NODIR\\ >C:\\OUT\\NODIR2.TXT", {1,
     {"Invalid directory - A:\\NODIR\\"}}},
    {"SELF", "/c copy A:SELF.TXT A:\\cur\\ >C:\\OUT\\SELF.TXT", {1,
     {"File cannot be copied onto itself", none_copied}}},
    {"SELFDIR", "/c copy D:\\SRC\\ONE.TXT D:\\SRC >C:\\OUT\\SELFDIR.TXT", {1,
     {"File cannot be copied onto itself", none_copied}}},
    {"BROKEN", "/c copy A:\\BROKEN.BIN A:\\DIR /v >C:\\OUT\\BROKEN.TXT", {1,
     {"Read fault - A:\\BROKEN.BIN", none_copied}}, std::nullopt, 0,
     "its DOS refuses a damaged diskette at start, and does not use one damaged later"},
    // DOS replaces no read-only file, and a directory's name holds no file.
    {"RDONLY", "/c copy D:\\SRC\\ONE.TXT A:\\ATTR\\RDONLY.TXT /v >C:\\OUT\\RDONLY.TXT", {1,
     {"Access denied - A:\\ATTR\\RDONLY.TXT", none_copied}}},
    {"HELD", "/c copy D:\\SRC\\ONE.TXT A:\\HELD >C:\\OUT\\HELD.TXT", {1,
     {"File creation error - A:\\HELD\\ONE.TXT", none_copied}}},
    {"ROOTFULL", "/c copy D:\\SRC\\ONE.TXT A:\\ >C:\\OUT\\ROOTFULL.TXT", {1,
     {"File creation error - A:\\ONE.TXT", none_copied}}},
    {"BADCMD", "/c dir >C:\\OUT\\BADCMD.TXT", {1, {"Bad command or file name"}}},
    {"NOARG", "/c copy >C:\\OUT\\NOARG.TXT", {1, {"Required parameter missing"}}},
    {"SWITCH", "/c copy D:\\SRC\\ONE.TXT A:\\ /x >C:\\OUT\\SWITCH.TXT", {1, {"Invalid switch - /x"}}},
    // The redirection takes its file name out of the command, not the rest.
    // The hosted COMMAND.COM is a later DOS's, whose COPY takes /Y.
    {"LATESW", "/c copy D:\\SRC\\ONE.TXT A:\\DIR >C:\\OUT\\LATESW.TXT /y", {1, {"Invalid switch - /y"}},
     Outcome{0, {one_copied}}},
    {"JOIN", "/c copy D:\\SRC\\ONE.TXT+D:\\SRC\\TWO.TXT A:\\ >C:\\OUT\\JOIN.TXT", {1,
     {"Too many parameters"}}},
};
// clang-format on

bool runs(const CopyCase& c, Interpreter interpreter) {
  return interpreter == Interpreter::vorkacmd || c.not_hosted == nullptr;
}

const Outcome& expected(const CopyCase& c, Interpreter interpreter) {
  // The result refers into `c`, so it is valid only as long as the case is.
  return interpreter == Interpreter::hosted && c.hosted ? *c.hosted : c.outcome;
}

// The three lines come from PLAIN, BADOUT and NOSLASHC, in table order; a new case that writes to
// standard output needs its line here at the same place.
const std::vector<std::string> standard_output = {
    one_copied, "File creation error", "This command interpreter runs single commands only (/c)"};

namespace {

// Empty files in every free entry of the root directory (224 on a 1.44 MB
// diskette; 8 are taken): no file can be made there.
bool fill_root_directory(const TempDir& folder, const std::string& image) {
  // The 8 entries taken are the seven root directories of make_image and BROKEN.BIN, which leaves
  // 216 files, F1 to F216. Another root entry in make_image has to raise the 8, or the last files
  // do not fit. The short upper-case names matter too: a long name would take more than one entry.
  for (int n = 1; n <= 224 - 8; ++n) write_host_file(folder.file("fill/F" + std::to_string(n)), "");
  return test_support::run_mtools("mcopy -i " + image + " " + folder.file("fill") + "/* ::/") == 0;
}

// 1000 bytes need two clusters of 512, so the chain holds 1024 bytes and a read for 5000 runs past
// its end.
constexpr uint32_t broken_size = 1000;
constexpr uint32_t broken_size_given = 5000;  // 4,000 over its chain of two clusters

// Stops at the first step that fails. The order matters: directories before the files in them,
// attributes after the files exist, and the root directory filled last, since nothing can be added
// to it afterwards. HELD/ONE.TXT is made as a directory, so that the HELD case finds its target
// name taken.
bool make_image(const TempDir& folder, const std::string& image) {
  if (!test_support::make_fat_image(image, 1440)) return false;
  const std::string i = "-i " + image + " ";
  auto put = [&](const std::string& path, const std::string& bytes) {
    write_host_file(folder.file("mcopy.tmp"), bytes);
    return test_support::run_mtools("mcopy " + i + folder.file("mcopy.tmp") + " " + path) == 0;
  };
  const bool made =
      test_support::run_mtools("mmd " + i + "::/ATTR ::/ATTR/SUB ::/CUR ::/CUR/IN ::/DIR ::/UP " +
                               "::/STAR ::/QUEST ::/HELD ::/HELD/ONE.TXT") == 0;
  return made && put("::/ATTR/NORMAL.TXT", "normal") && put("::/ATTR/HIDDEN.TXT", "hidden") &&
         put("::/ATTR/SYSTEM.TXT", "system") && put("::/ATTR/RDONLY.TXT", "read-only") &&
         put("::/ATTR/SUB/X.TXT", "x") && put("::/CUR/SELF.TXT", "self") &&
         put("::/BROKEN.BIN", bytes_of(broken_size, 8)) &&
         test_support::run_mtools("mattrib " + i + "+h ::/ATTR/HIDDEN.TXT") == 0 &&
         test_support::run_mtools("mattrib " + i + "+s ::/ATTR/SYSTEM.TXT") == 0 &&
         test_support::run_mtools("mattrib " + i + "+r ::/ATTR/RDONLY.TXT") == 0 &&
         fill_root_directory(folder, image);
}

std::string on_image(const TempDir& folder, const std::string& path) {
  return test_support::mtools_read(image(folder), path);
}

bool image_has(const TempDir& folder, const std::string& path) {
  const std::vector<std::string> tree = test_support::mtools_tree(image(folder));
  // Paths must match the listing exactly, and a directory's ends in a slash there, so "::/NODIR"
  // and "::/NODIR/" are different questions.
  return std::find(tree.begin(), tree.end(), path) != tree.end();
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// Each byte is bits 24 to 31 of a product of its index and the seed, so the same arguments give
// the same bytes on every run. For seed 1, byte 0 is the top byte of 0x9E3779B1, 0x9E; for seed 2
// the product is 0x13C6EF362 and the byte 0x3C. Files of different seeds are thus told apart by
// content.
std::string bytes_of(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>((i * 31 + seed) * 2654435761u >> 24);
  return bytes;
}

void write_host_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  // Binary mode keeps bytes such as "\r\n" as given. The temporary stream closes at the end of the
  // statement, so the file is written out before a tool reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string image(const TempDir& folder) { return folder.file("A.IMG"); }

void make_drives(const TempDir& folder, Interpreter interpreter) {
  write_host_file(folder.file("d/SRC/ONE.TXT"), bytes_of(100, 1));
  write_host_file(folder.file("d/SRC/TWO.TXT"), bytes_of(2000, 2));
  write_host_file(folder.file("d/SRC/A.DAT"), bytes_of(1, 3));
  write_host_file(folder.file("d/SRC/EMPTY.TXT"), "");
  // A file one level down, to show that copying D:\SRC does not descend into its subdirectories.
  write_host_file(folder.file("d/SRC/SUB/INNER.TXT"), bytes_of(10, 4));
  fs::create_directories(folder.file("d/EMPTY"));
  write_host_file(folder.file("c/BIG/BIG.BIN"), bytes_of(700000, 5));
  write_host_file(folder.file("c/BIG/MID.BIN"), bytes_of(100000, 6));
  // This also makes c/OUT, where the cases' messages go; the line in it must still be there after
  // APPEND adds its own.
  write_host_file(folder.file("c/OUT/APPEND.TXT"), "earlier\r\n");
  fs::create_directories(folder.file("c/T"));
  ASSERT_TRUE(make_image(folder, image(folder)));
  // Comes last because break_file looks for the finished directory entry. If the image could not
  // be made, the assertion above has already returned.
  if (interpreter == Interpreter::vorkacmd) break_file(image(folder));
}

// Changes only the size in the directory entry and leaves the cluster chain alone, so the damage
// can be undone by writing the true size. The root directory follows the boot sector and two FATs
// of 9 sectors, hence 1 + 2 * 9 = 19 sectors. Its 224 entries have 32 bytes each, beginning with
// the name as 8 + 3 characters padded with spaces.
void break_file(const std::string& image, bool mend) {
  const uint32_t size = mend ? broken_size : broken_size_given;
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  constexpr std::streamoff root = 19 * 512;  // a 1.44 MB diskette's root directory
  for (int entry = 0; entry < 224; ++entry) {
    char name[11];
    file.seekg(root + entry * 32);
    file.read(name, sizeof name);
    if (std::string(name, sizeof name) != "BROKEN  BIN") continue;
    // The size is stored low byte first: 5000 is 0x1388, written as 88 13 00 00. It lies at offset
    // 28 of the entry.
    const char bytes[4] = {static_cast<char>(size & 0xFF), static_cast<char>(size >> 8 & 0xFF),
                           static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 24)};
    file.seekp(root + entry * 32 + 28);
    file.write(bytes, sizeof bytes);
    return;
  }
  ADD_FAILURE() << "no BROKEN.BIN in the root directory";
}

void expect_each_outcome(const TempDir& folder, const std::vector<std::string>& log,
                         Interpreter interpreter) {
  // Log lines carry no case names and are matched by position, so the cases left out for this
  // interpreter must be dropped here first. The size check keeps log[i] within range.
  std::vector<const CopyCase*> run;
  for (const CopyCase& c : cases)
    if (runs(c, interpreter)) run.push_back(&c);
  ASSERT_EQ(log.size(), run.size());
  for (size_t i = 0; i < run.size(); ++i) {
    const CopyCase& c = *run[i];
    const Outcome& outcome = expected(c, interpreter);
    SCOPED_TRACE(c.name);
    // The caller's drive and directories (and on DOS its verify flag and
    // memory) are as they were.
    EXPECT_EQ(log[i], std::to_string(outcome.return_code) + " kept");
    const std::string messages = folder.file(std::string("c/OUT/") + c.name + ".TXT");
    // No messages expected means that the file must not exist at all, as for PLAIN or NULEXT; an
    // empty file would fail.
    if (outcome.messages.empty()) {
      EXPECT_FALSE(fs::exists(messages));
      continue;
    }
    EXPECT_EQ(sorted(test_support::lines_of(read_host_file(messages))), sorted(outcome.messages));
  }
}

void expect_files_arrived_whole(const TempDir& folder) {
  struct Arrival {
    std::string copy;    // on the image
    std::string source;  // a host file
  };
  const std::vector<Arrival> arrivals = {
      {"::/DIR/ONE.TXT", "d/SRC/ONE.TXT"},    {"::/DIR/TWO.TXT", "d/SRC/TWO.TXT"},
      {"::/DIR/A.DAT", "d/SRC/A.DAT"},        {"::/DIR/EMPTY.TXT", "d/SRC/EMPTY.TXT"},
      {"::/STAR/TWO.TXT", "d/SRC/TWO.TXT"},   {"::/QUEST/A.DAT", "d/SRC/A.DAT"},
      {"::/CUR/IN/TWO.TXT", "d/SRC/TWO.TXT"}, {"::/UP/ONE.TXT", "d/SRC/ONE.TXT"},
      {"::/CUR/ONE.TXT", "d/SRC/ONE.TXT"},    {"::/DIR/RENAMED.TXT", "d/SRC/ONE.TXT"},
      {"::/DIR/GLUED.TXT", "d/SRC/TWO.TXT"},  {"::/DIR/BIG.BIN", "c/BIG/BIG.BIN"},
      {"::/DIR/MID.BIN", "c/BIG/MID.BIN"},    {"::/DIR/APPENDED.TXT", "d/SRC/ONE.TXT"},
      {"::/DIR/NULEXT.TXT", "d/SRC/ONE.TXT"},
  };
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents, up to 700,000 bytes
  // of binary; the path is enough.
  for (const Arrival& arrival : arrivals)
    EXPECT_TRUE(on_image(folder, arrival.copy) == read_host_file(folder.file(arrival.source)))
        << arrival.copy;
  EXPECT_EQ(read_host_file(folder.file("c/T/NORMAL.TXT")), "normal");
  EXPECT_EQ(read_host_file(folder.file("c/T/RDONLY.TXT")), "read-only");
  EXPECT_FALSE(image_has(folder, "::/CUR/NUL.TXT"));  // the device NUL, in every directory
}

void expect_only_the_matching_plain_files_copied(const TempDir& folder) {
  // Not the subdirectory, not hidden or system files, only what the wildcard matches.
  std::vector<std::string> copied;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.file("c/T")))
    copied.push_back(entry.path().filename());
  EXPECT_EQ(sorted(copied), (std::vector<std::string>{"NORMAL.TXT", "RDONLY.TXT"}));
  for (const char* absent :
       {"::/DIR/SUB/", "::/DIR/INNER.TXT", "::/STAR/A.DAT", "::/QUEST/EMPTY.TXT"})
    EXPECT_FALSE(image_has(folder, absent)) << absent;
}

void expect_failures_left_no_file(const TempDir& folder) {
  for (const char* absent :
       {"::/NODIR/", "::/NODIR", "::/DIR/BROKEN.BIN", "::/NONE.TXT", "::/ONE.TXT"})
    EXPECT_FALSE(image_has(folder, absent)) << absent;
  // A copy onto itself must be refused before the target is opened for writing, or the file would
  // be emptied.
  EXPECT_EQ(on_image(folder, "::/CUR/SELF.TXT"), "self");
  // The read-only file is as it was, read-only still; the directory that
  // holds the name is alone in its directory.
  EXPECT_EQ(on_image(folder, "::/ATTR/RDONLY.TXT"), "read-only");
  const std::string attributes = test_support::run_command("MTOOLS_SKIP_CHECK=1 mattrib -i " +
                                                           image(folder) + " ::/ATTR/RDONLY.TXT")
                                     .output;
  // Only the text before the path is searched, because RDONLY.TXT itself contains an R.
  EXPECT_NE(attributes.substr(0, attributes.find("::/")).find('R'), std::string::npos)
      << attributes;
  const std::vector<std::string> tree = test_support::mtools_tree(image(folder));
  // The two paths are "::/HELD/" itself and "::/HELD/ONE.TXT/"; a third would be something the
  // failed copy left behind.
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                          [](const std::string& path) { return path.rfind("::/HELD/", 0) == 0; }),
            2);
  EXPECT_TRUE(image_has(folder, "::/HELD/ONE.TXT/"));
  // Nothing else is wrong with the image once BROKEN.BIN's damage, made on
  // purpose, is mended on a copy.
  const std::string mended = folder.file("MENDED.IMG");
  fs::copy_file(image(folder), mended, fs::copy_options::overwrite_existing);
  // On the hosted PC's image the size was never changed, and this writes the same 1000 again.
  break_file(mended, true);
  EXPECT_EQ(test_support::fsck_findings(mended), "");
}

}  // namespace copy_cases
