/*
 * Checks how a host folder appears as a DOS volume, against real folders, links and files in a
 * scratch directory. Most tests build a tree with plain host calls, open it through the fixture
 * and compare the volume's answers with what the host holds. A write passes through create_file,
 * write and commit, and takes its final host name at complete_commits, so a test that looks at the
 * host for the finished file completes the commits first. A writable volume keeps the listings it
 * has made until drop_cache, which tests call after changing a folder from outside. Some checks
 * count system calls or run in an unprivileged child process.
 */
#include "platform/host/media/host_directory_volume.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/kill_before_write.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using host::DirEntry;
using host::DosPath;
using host::DosTimestamp;
using host::FsError;
using media_fixtures::CentralEuropeanTime;
using media_fixtures::dos_path;
using media_fixtures::dos_stamp;
using media_fixtures::host_names;
using media_fixtures::read_host_file;
using media_fixtures::read_volume_file;
using media_fixtures::utc_time;
using media_fixtures::write_host_file;

// The span borrows the text's bytes and copies nothing, so the text has to outlive every use of
// the span.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// What of the CD folder at `root` DOS does not see, as opening it finds.
std::vector<std::string> left_out_of(const std::string& root) {
  // The volume itself is dropped at once and only the list is kept. The error is not looked at, so
  // a folder that cannot be opened gives whatever the list then holds, which a test below expects
  // to be empty.
  std::vector<std::string> left_out;
  std::string error;
  host::open_cd_folder(root, &left_out, &error);
  return left_out;
}

// Keeps the order of the entries, so comparing the result with an expected vector checks the
// volume's sorting as well as its names.
std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Runs `body` without the power to override file permissions: when the tests
// run as root, in a child process that has become "nobody". Returns what the
// body returns, or -1 when the child could not run it.
int run_unprivileged(const std::function<int()>& body) {
  // Without root there is nothing to give up, and the body runs in the test's own process. With
  // root it runs in a child, where a failed EXPECT would not reach the parent's results, so a body
  // has to report by its return value.
  if (geteuid() != 0) return body();
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because a process that has given up the root user may no longer change
    // its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    // _exit ends the child without running the exit handlers and buffered output it inherited from
    // the test program. Only the low eight bits of the result reach the parent, so bodies have to
    // return 0 to 255.
    _exit(body());
  }
  int status = 0;
  // The failed fork is tested first: waitpid with -1 would wait for any child at all.
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch directory with the volume's folder in it and, beside that folder, a file and a
// directory that the volume must not reach. Links that lead out of the tree point at those two,
// and tests look at them afterwards for damage.
class HostDirectoryVolumeTest : public ::testing::Test {
 protected:
  HostDirectoryVolumeTest() : root_(scratch_.file("root")) {
    std::filesystem::create_directory(root_);
    write_host_file(scratch_.file("secret.txt"), "outside");
    std::filesystem::create_directory(scratch_.file("outdir"));
  }

  // Reports a failed opening with the volume's own message. It is an EXPECT because an ASSERT
  // cannot stand in a function that returns a value.
  std::unique_ptr<host::Volume> open(bool writable = true) {
    std::string error;
    std::unique_ptr<host::Volume> volume = host::open_host_directory(root_, writable, &error);
    EXPECT_NE(volume, nullptr) << error;
    return volume;
  }

  // Takes a host path, with forward slashes and the case as the host has it, unlike the DOS paths
  // given to the volume.
  std::string in_root(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
  }
  // The target is stored as given, so a relative one counts from the folder the link stands in:
  // "../secret.txt" in the root leads to the file beside the root.
  void symlink_in_root(const std::string& target, std::string_view name) const {
    std::filesystem::create_symlink(target, in_root(name));
  }

  // Writes a whole file through the volume.
  FsError create(host::Volume& volume, std::string_view path, std::string_view contents,
                 DosTimestamp when = dos_stamp(1995, 3, 4, 5, 6, 8)) {
    // The size is announced before any data, and commit fails with write_fault if less was
    // written, so the size passed here is that of the whole contents. Completing the commits at
    // the end puts the file under its host name before the caller looks there.
    std::unique_ptr<host::FileWriter> writer;
    if (FsError error = volume.create_file(dos_path(path), contents.size(), when, &writer);
        error != FsError::none)
      return error;
    if (FsError error = writer->write(bytes_of(contents)); error != FsError::none) return error;
    if (FsError error = writer->commit(); error != FsError::none) return error;
    return volume.complete_commits();
  }

  // Declared before root_, whose initial value is made from it; members are initialized in the
  // order of their declaration.
  test_support::TempDir scratch_;
  std::string root_;
};

// Links out of the tree, a link to itself and a FIFO are hidden from listings and also from every
// lookup by name, so a program that guesses such a name learns no more than from a missing one.
TEST_F(HostDirectoryVolumeTest, ShowsFilesAndDirectoriesButNoLinkOutOfTheTree) {
  write_host_file(in_root("plain.txt"), "visible");
  std::filesystem::create_directory(in_root("sub"));
  write_host_file(in_root("sub/deep.txt"), "deep");
  write_host_file(scratch_.file("outdir/inner.txt"), "outside");
  symlink_in_root("../secret.txt", "tofile.txt");
  symlink_in_root(scratch_.file("outdir"), "todir");
  symlink_in_root("loop", "loop");
  // Opening a FIFO for reading normally waits for a writer, so a volume that simply opened
  // whatever it found could hang here.
  ASSERT_EQ(mkfifo(in_root("fifo").c_str(), 0644), 0);
  auto volume = open();

  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list({}, &entries), FsError::none);
  // The listing is exact, so an entry that should be hidden fails the test as surely as one that
  // is missing.
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"PLAIN.TXT", "SUB"}));
  EXPECT_EQ(entries[0].size, 7u);
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_TRUE(entries[1].is_directory);

  // Each name is hidden alike from stat, open_read and list, and the answer is the one a name that
  // does not exist gets.
  for (const char* hidden : {"TOFILE.TXT", "TODIR", "LOOP", "FIFO"}) {
    DirEntry entry;
    std::unique_ptr<host::FileReader> reader;
    EXPECT_EQ(volume->stat({hidden}, &entry), FsError::not_found) << hidden;
    EXPECT_EQ(volume->open_read({hidden}, &reader), FsError::not_found) << hidden;
    EXPECT_EQ(volume->list({hidden}, &entries), FsError::not_found) << hidden;
  }
  std::unique_ptr<host::FileReader> reader;
  // Here the hidden link is a folder on the way and not the last part of the path, which turns the
  // answer from not_found into path_not_found.
  EXPECT_EQ(volume->open_read(dos_path("TODIR\\INNER.TXT"), &reader), FsError::path_not_found);
  std::string contents;
  EXPECT_EQ(read_volume_file(*volume, dos_path("SUB\\DEEP.TXT"), &contents), FsError::none);
  EXPECT_EQ(contents, "deep");
}

// A name that is not 8.3 is seen under a short name made as DOS's long-name
// file systems make them; a valid 8.3 name keeps its own, and numbers go on
// past names taken.
TEST_F(HostDirectoryVolumeTest, NamesThatAreNot83GetGeneratedShortNames) {
  // Host name to expected DOS name. Six characters of the name are kept before the number and
  // three of the extension: page.html becomes PAGE~1.HTM. Spaces and all dots but the last fall
  // away, and characters DOS does not allow become underscores, é as one though it takes two
  // bytes. The LONGFI names are numbered in byte order, where "." comes before "B" and "C": the
  // first two get 1 and 2, 3 is taken by a real file, and the last gets 4.
  const std::map<std::string, std::string> cases = {
      {"LongFileName.txt", "LONGFI~1.TXT"},
      {"LongFileNameB.txt", "LONGFI~2.TXT"},
      {"LONGFI~3.TXT", "LONGFI~3.TXT"},  // a host name of that form is itself
      {"LongFileNameC.txt", "LONGFI~4.TXT"},
      {"name with space.c", "NAMEWI~1.C"},
      {"a.b.c", "AB~1.C"},
      {".profile", "PROFIL~1"},
      {"page.html", "PAGE~1.HTM"},
      {"x+y=z[1].h", "X_Y_Z_~1.H"},
      {"caf\xc3\xa9 au lait.txt", "CAF_AU~1.TXT"},
      {"caf\xc3\xa9.txt", "CAF_~1.TXT"},  // short, but é is no character of DOS's
      {"bad\xff.txt", "BAD_~1.TXT"},
      {"...", "_~1"},
      {"Data", "DATA"},
      {"DATA.TXT.BAK", "DATATX~1.BAK"},
      {"aux.c", "AUX~1.C"},  // AUX.C would be the device
      {"Nul", "NUL~1"},
  };
  // Every file holds its own host name, so reading it by its DOS name shows which host file the
  // volume chose.
  for (const auto& [host_name, dos_name] : cases) write_host_file(in_root(host_name), host_name);
  // Ten names alike: the tenth number takes a character more of the name.
  std::filesystem::create_directory(in_root("many"));
  // ManyFiles0 to ManyFiles8 take MANYFI~1 to MANYFI~9. With "~10" six letters would make nine
  // characters, one more than a DOS name has, so ManyFiles9 becomes MANYF~10.
  for (char n = '0'; n <= '9'; ++n)
    write_host_file(in_root(std::string("many/ManyFiles") + n + ".txt"), std::string(1, n));
  auto volume = open(false);

  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list({}, &entries), FsError::none);
  std::vector<std::string> expected{"MANY"};
  for (const auto& [host_name, dos_name] : cases) expected.push_back(dos_name);
  // The map is in the order of the host names, while the volume lists in the order of the DOS
  // names.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_of(entries), expected);
  for (const auto& [host_name, dos_name] : cases) {
    std::string contents;
    EXPECT_EQ(read_volume_file(*volume, {dos_name}, &contents), FsError::none) << dos_name;
    EXPECT_EQ(contents, host_name) << dos_name;
  }
  ASSERT_EQ(volume->list({"MANY"}, &entries), FsError::none);
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.front().name, "MANYFI~1.TXT");
  // It comes last because the two forms part at their sixth character, where "~" sorts after the
  // "I" of MANYFI.
  EXPECT_EQ(entries.back().name, "MANYF~10.TXT");
  std::string contents;
  EXPECT_EQ(read_volume_file(*volume, dos_path("MANY\\MANYF~10.TXT"), &contents), FsError::none);
  // The digit written into the file shows that the tenth number went to the tenth name in byte
  // order.
  EXPECT_EQ(contents, "9");
}

// A short name, once given, stays with its host name for the run, even when
// another program makes a file of that very name; DOS's own new files get
// their 8.3 names, and a short name written replaces the long-named file.
TEST_F(HostDirectoryVolumeTest, GeneratedNamesStayTheSameForTheRun) {
  write_host_file(in_root("LongFileName.txt"), "long");
  auto volume = open();
  DirEntry entry;
  // This lookup makes the volume give out LONGFI~1.TXT before another file of that very name
  // exists on the host.
  ASSERT_EQ(volume->stat({"LONGFI~1.TXT"}, &entry), FsError::none);

  write_host_file(in_root("LONGFI~1.TXT"), "taken meanwhile");
  write_host_file(in_root("Long File Name Two.txt"), "two");
  // Makes the volume look at the folder again. The listings may go, but the short names already
  // given must not go with them.
  volume->drop_cache();
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list({}, &entries), FsError::none);
  // The long-named file keeps number 1. The newcomer called LONGFI~1.TXT on the host has to be
  // seen as LONGFI~2.TXT, and "Long File Name Two.txt" takes number 3.
  EXPECT_EQ(names_of(entries),
            (std::vector<std::string>{"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT"}));
  std::string contents;
  EXPECT_EQ(read_volume_file(*volume, {"LONGFI~1.TXT"}, &contents), FsError::none);
  EXPECT_EQ(contents, "long");
  EXPECT_EQ(read_volume_file(*volume, {"LONGFI~2.TXT"}, &contents), FsError::none);
  EXPECT_EQ(contents, "taken meanwhile");

  // Number 3 belongs to "Long File Name Two.txt", so the write must replace that file's contents
  // under its long name and make no host file called LONGFI~3.TXT.
  ASSERT_EQ(create(*volume, "LONGFI~3.TXT", "replaced"), FsError::none);
  ASSERT_EQ(create(*volume, "NEWNAME.TXT", "new"), FsError::none);
  EXPECT_EQ(read_host_file(in_root("Long File Name Two.txt")), "replaced");
  EXPECT_EQ(host_names(root_), (std::set<std::string>{"LONGFI~1.TXT", "Long File Name Two.txt",
                                                      "LongFileName.txt", "NEWNAME.TXT"}));
}

// A symbolic link that stays inside the tree is what it leads to; one that
// leads out of it, nowhere, or back to a folder above it is not followed, and
// each is named with its reason.
TEST_F(HostDirectoryVolumeTest, LinksAreFollowedOnlyInsideTheTree) {
  std::filesystem::create_directories(in_root("real/deeper"));
  write_host_file(in_root("real/file.txt"), "inside");
  write_host_file(in_root("real/deeper/deep.txt"), "deep");
  // One link in the root: its name, where it points, and what DOS should find there. "DIR" in the
  // last field stands for a directory, not for contents.
  struct Case {
    const char* name;
    std::string target;
    const char* seen;  // what its DOS name reads, "" for not seen
  } cases[] = {
      {"relative.txt", "real/file.txt", "inside"},
      {"up.txt", "../real/file.txt", ""},  // from the root, up is out
      {"absolute.txt", "", "inside"},      // filled in below: the real path inside
      {"dirlink", "real", "DIR"},
      {"chain.txt", "relative.txt", "inside"},
      {"out.txt", "../secret.txt", ""},
      {"outabs", scratch_.file("outdir"), ""},
      {"nowhere.txt", "missing.txt", ""},
      {"loop", "loop", ""},
      {"back", ".", ""},
  };
  // canonical resolves links in the path to the root itself, so the target names the place where
  // the folder really is.
  cases[2].target = std::filesystem::canonical(root_).string() + "/real/file.txt";
  for (const Case& c : cases) symlink_in_root(c.target, c.name);
  // Inside a folder reached through a link, links go from where it really is.
  std::filesystem::create_symlink("../file.txt", in_root("real/deeper/uplink.txt"));
  // From real/deeper two steps up are the root, a folder above the link. Following it would let a
  // walk of the tree go round for ever.
  std::filesystem::create_symlink("../..", in_root("real/deeper/top"));
  auto volume = open(false);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dos_name = host::canonical_name(c.name);
    DirEntry entry;
    std::string contents;
    if (std::string_view(c.seen).empty()) {
      EXPECT_EQ(volume->stat({dos_name}, &entry), FsError::not_found);
    } else if (std::string_view(c.seen) == "DIR") {
      ASSERT_EQ(volume->stat({dos_name}, &entry), FsError::none);
      EXPECT_TRUE(entry.is_directory);
      // The path goes through the link and on into real folders below it, so a followed directory
      // link has to work as a folder at any depth and not just in stat.
      EXPECT_EQ(read_volume_file(*volume, {dos_name, "DEEPER", "DEEP.TXT"}, &contents),
                FsError::none);
      EXPECT_EQ(contents, "deep");
      EXPECT_EQ(read_volume_file(*volume, {dos_name, "DEEPER", "UPLINK.TXT"}, &contents),
                FsError::none);
      EXPECT_EQ(contents, "inside");
      EXPECT_EQ(volume->stat({dos_name, "DEEPER", "TOP"}, &entry), FsError::not_found);
    } else {
      EXPECT_EQ(read_volume_file(*volume, {dos_name}, &contents), FsError::none);
      EXPECT_EQ(contents, c.seen);
    }
  }
  // Links that were followed are not named. The entries come in byte order of their paths, and
  // real/deeper/top appears once, under its real path, although dirlink leads to the same folder.
  EXPECT_EQ(left_out_of(root_),
            (std::vector<std::string>{
                "back: a symbolic link back to a folder above it, not followed",
                "loop: a symbolic link that leads nowhere, not followed",
                "nowhere.txt: a symbolic link that leads nowhere, not followed",
                "out.txt: a symbolic link that leads out of the folder, not followed",
                "outabs: a symbolic link that leads out of the folder, not followed",
                "real/deeper/top: a symbolic link back to a folder above it, not followed",
                "up.txt: a symbolic link that leads out of the folder, not followed",
            }));
}

// Besides links, three kinds of entry are left out and named with a reason: temporary files of
// unfinished writes, entries that are neither file nor folder, and folders that cannot be read. A
// long name is no such reason, since a short one is made for it.
TEST(FolderEntriesLeftOut, NamesEveryKindOfEntryDosCannotSee) {
  test_support::TempDir scratch;
  const std::string root = scratch.file("cd");
  std::filesystem::create_directories(root + "/sub/locked");
  write_host_file(root + "/sub/plain.txt", "seen");
  write_host_file(root + "/Long name.txt", "seen too");
  ASSERT_EQ(mkfifo((root + "/sub/fifo").c_str(), 0644), 0);
  write_host_file(root + "/.vorka-1-2.tmp", "half");
  // Mode 0 keeps out ordinary users but not root, which is why the listing below is made
  // unprivileged.
  ASSERT_EQ(chmod((root + "/sub/locked").c_str(), 0), 0);
  // Lets the unprivileged child pass through the scratch directory to reach the folder.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const int result = run_unprivileged([&root] {
    const std::vector<std::string> expected = {
        ".vorka-1-2.tmp: a temporary file of an unfinished write, left out",
        "sub/fifo: neither a file nor a folder, left out",
        "sub/locked: cannot be read (access denied), left out",
    };
    // The comparison comes back as an exit code, because the child's own test results would be
    // lost.
    return left_out_of(root) == expected ? 0 : 1;
  });
  // Gives the folder its permissions back before anything is asserted, so that the scratch
  // directory can be removed however the test ends.
  chmod((root + "/sub/locked").c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(left_out_of(scratch.file("missing")).empty());
  std::vector<std::string> left_out;
  std::string error;
  // A folder that is not there gives no volume and a message, not an empty CD.
  EXPECT_EQ(host::open_cd_folder(scratch.file("missing"), &left_out, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Every part of the path is matched without regard to case, not just the last: SUB finds Sub, and
// MIXED.TXT finds MiXed.Txt.
TEST_F(HostDirectoryVolumeTest, LooksUpNamesWhateverTheirHostCase) {
  std::filesystem::create_directories(in_root("Sub/deeper"));
  write_host_file(in_root("Sub/deeper/MiXed.Txt"), "found");
  auto volume = open();

  std::string contents;
  EXPECT_EQ(read_volume_file(*volume, dos_path("SUB\\DEEPER\\MIXED.TXT"), &contents),
            FsError::none);
  EXPECT_EQ(contents, "found");
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list(dos_path("SUB\\DEEPER"), &entries), FsError::none);
  EXPECT_EQ(names_of(entries), std::vector<std::string>{"MIXED.TXT"});
}

// The others get generated names.
TEST_F(HostDirectoryVolumeTest, FirstVisibleHostNameInByteOrderWinsAFoldedName) {
  // Its name is exactly the DOS name wanted below. If hidden entries took names, Readme.txt would
  // be pushed to a numbered one.
  symlink_in_root("../secret.txt", "README.TXT");  // first in byte order, but invisible
  write_host_file(in_root("Readme.txt"), "capital R");
  write_host_file(in_root("readme.txt"), "small r");
  write_host_file(in_root("DATA"), "a file");
  std::filesystem::create_directory(in_root("Data"));
  auto volume = open();

  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list({}, &entries), FsError::none);
  // Capitals come before small letters in byte order, so DATA comes before Data and Readme.txt
  // before readme.txt. The first of each pair keeps the plain name and the second gets number 1, a
  // file and a directory competing like two files.
  EXPECT_EQ(names_of(entries),
            (std::vector<std::string>{"DATA", "DATA~1", "README.TXT", "README~1.TXT"}));
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_TRUE(entries[1].is_directory);
  EXPECT_EQ(entries[2].size, std::string_view("capital R").size());
  std::string contents;
  EXPECT_EQ(read_volume_file(*volume, {"README.TXT"}, &contents), FsError::none);
  EXPECT_EQ(contents, "capital R");
  EXPECT_EQ(read_volume_file(*volume, {"README~1.TXT"}, &contents), FsError::none);
  EXPECT_EQ(contents, "small r");
  DirEntry entry;
  // stat has to choose the same entry as the listing did, the file and not the directory.
  ASSERT_EQ(volume->stat({"DATA"}, &entry), FsError::none);
  EXPECT_FALSE(entry.is_directory);
}

// The rule behind the table: a last part that does not exist is not_found, while a part on the way
// that is missing or is a file is path_not_found. Existing names of the wrong kind have errors of
// their own, and making something over a directory gives exists.
TEST_F(HostDirectoryVolumeTest, ReportsWhatIsWrongWithAPath) {
  write_host_file(in_root("file.txt"), "x");
  std::filesystem::create_directories(in_root("dir/empty"));
  auto volume = open();

  enum class Operation { stat, list, open_read, make_directory, create_file };
  struct Case {
    Operation operation;
    const char* path;
    FsError expected;
  } cases[] = {
      {Operation::stat, "MISSING.TXT", FsError::not_found},
      {Operation::stat, "NODIR\\X.TXT", FsError::path_not_found},
      {Operation::stat, "FILE.TXT\\X", FsError::path_not_found},
      {Operation::stat, "DIR\\EMPTY", FsError::none},
      {Operation::list, "FILE.TXT", FsError::not_directory},
      {Operation::list, "MISSING", FsError::not_found},
      {Operation::list, "DIR\\EMPTY", FsError::none},
      {Operation::open_read, "DIR", FsError::is_directory},
      {Operation::open_read, "", FsError::is_directory},
      {Operation::open_read, "DIR\\MISSING", FsError::not_found},
      {Operation::open_read, "FILE.TXT\\X", FsError::path_not_found},
      {Operation::make_directory, "DIR", FsError::exists},
      {Operation::make_directory, "FILE.TXT", FsError::exists},
      {Operation::make_directory, "NODIR\\NEW", FsError::path_not_found},
      {Operation::create_file, "DIR", FsError::exists},
      {Operation::create_file, "NODIR\\X.TXT", FsError::path_not_found},
      {Operation::create_file, "FILE.TXT\\X.TXT", FsError::path_not_found},
  };
  for (const Case& c : cases) {
    // The empty path in the table stands for the root directory.
    const DosPath path = dos_path(c.path);
    DirEntry entry;
    std::vector<DirEntry> entries;
    std::unique_ptr<host::FileReader> reader;
    std::unique_ptr<host::FileWriter> writer;
    FsError result = FsError::none;
    switch (c.operation) {
      case Operation::stat: result = volume->stat(path, &entry); break;
      case Operation::list: result = volume->list(path, &entries); break;
      case Operation::open_read: result = volume->open_read(path, &reader); break;
      case Operation::make_directory: result = volume->make_directory(path, {}); break;
      // The writer is dropped at the end of each round with nothing written; only the answer of
      // create_file counts here.
      case Operation::create_file: result = volume->create_file(path, 1, {}, &writer); break;
    }
    // The operation is printed as its number in the enum, from 0 for stat to 4 for create_file.
    EXPECT_EQ(result, c.expected) << static_cast<int>(c.operation) << " " << c.path;
  }
  DirEntry root;
  // The root has no name of its own, so its entry comes back with an empty one.
  ASSERT_EQ(volume->stat({}, &root), FsError::none);
  EXPECT_EQ(root.name, "");
  EXPECT_TRUE(root.is_directory);
}

// A CD folder never changes while it is used: each directory is listed once,
// on first use, however often it is looked in. So is a writable folder's
// while nothing else changes it, even when the machine regains control.
TEST_F(HostDirectoryVolumeTest, EachDirectoryIsListedOnceWhileNothingChangesIt) {
  std::filesystem::create_directories(in_root("a/b"));
  for (const char* file : {"one.txt", "a/two.txt", "a/b/three.txt", "a/b/four.txt"})
    write_host_file(in_root(file), file);
  // Returns the work to be counted. It captures copies of the arguments, which are gone by the
  // time it runs, and it opens the volume itself, so every count starts with nothing listed yet.
  auto walk = [&](bool writable, int walks) {
    return [=, this] {
      std::string error;
      if (std::unique_ptr<host::Volume> volume = host::open_host_directory(root_, writable, &error))
        for (int walk = 0; walk < walks; ++walk) {
          media_fixtures::walk_volume(*volume, 1);
          // Stands for the machine regaining control after each walk. Nothing on the host has
          // changed, so the next walk must not list anything again.
          volume->drop_cache();
        }
    };
  };
  // One walk of a new volume is the measure, because a folder may take more than one getdents64
  // call. The check that it is above zero guards against comparing nothing with nothing.
  const int once = test_support::count_system_calls(SYS_getdents64, walk(false, 1));
  EXPECT_GT(once, 0);
  EXPECT_EQ(test_support::count_system_calls(SYS_getdents64, walk(false, 4)), once);
  EXPECT_EQ(test_support::count_system_calls(SYS_getdents64, walk(true, 4)), once);
}

// Opening a CD folder lists every directory to find what DOS cannot see;
// the volume uses those listings, so a build reads each directory once.
TEST_F(HostDirectoryVolumeTest, CdFolderUsesTheListingsOfItsOpening) {
  std::filesystem::create_directories(in_root("a/b"));
  for (const char* file : {"one.txt", "a/two.txt", "a/b/three.txt"})
    write_host_file(in_root(file), file);
  auto open_and_walk = [this](int walks) {
    return [=, this] {
      std::vector<std::string> left_out;
      std::string error;
      if (std::unique_ptr<host::Volume> volume = host::open_cd_folder(root_, &left_out, &error))
        for (int walk = 0; walk < walks; ++walk) {
          media_fixtures::walk_volume(*volume, 1);
          volume->drop_cache();
        }
    };
  };
  // With no walks this counts the opening alone. Two walks after it must add no call, which they
  // would if the volume threw away the listings made to find what is left out.
  const int opening = test_support::count_system_calls(SYS_getdents64, open_and_walk(0));
  EXPECT_GT(opening, 0);
  EXPECT_EQ(test_support::count_system_calls(SYS_getdents64, open_and_walk(2)), opening);
}

// A directory changed between the opening of a CD folder and its first use
// is listed as it is then.
TEST_F(HostDirectoryVolumeTest, CdFolderListsDirectoriesChangedSinceItsOpening) {
  std::filesystem::create_directories(in_root("a/b"));
  write_host_file(in_root("a/old.txt"), "old");
  std::vector<std::string> left_out;
  std::string error;
  std::unique_ptr<host::Volume> volume = host::open_cd_folder(root_, &left_out, &error);
  ASSERT_NE(volume, nullptr) << error;
  // Renaming inside the folder leaves the same directory in place with other contents, the simpler
  // of the two changes tried here.
  std::filesystem::rename(in_root("a/old.txt"), in_root("a/new.txt"));
  // A directory put in another's place, with a time older than the opening.
  std::filesystem::create_directories(scratch_.file("other"));
  write_host_file(scratch_.file("other/swapped.txt"), "swapped");
  std::filesystem::rename(in_root("a/b"), scratch_.file("b-was"));
  // The path a/b now leads to a different directory. A listing kept by path alone would still show
  // the old, empty one.
  std::filesystem::rename(scratch_.file("other"), in_root("a/b"));
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list({"A"}, &entries), FsError::none);
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"B", "NEW.TXT"}));
  // Looked up through A, which was itself just listed anew.
  ASSERT_EQ(volume->list({"A", "B"}, &entries), FsError::none);
  EXPECT_EQ(names_of(entries), std::vector<std::string>{"SWAPPED.TXT"});
}

// What another program does to a writable folder shows once the machine
// regains control (drop_cache), at any depth; what the volume itself wrote
// shows at once.
TEST_F(HostDirectoryVolumeTest, AnotherProgramsChangesShowWhenTheMachineRegainsControl) {
  std::filesystem::create_directories(in_root("a/b"));
  write_host_file(in_root("a/old.txt"), "old");
  write_host_file(in_root("a/b/deep.txt"), "deep");
  auto volume = open();
  // Lists a folder and gives its names, reporting the folder when the listing fails.
  auto names = [&](std::string_view directory) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(volume->list(dos_path(directory), &entries), FsError::none) << directory;
    return names_of(entries);
  };
  // These two calls make the volume hold listings of both folders; without them there would be
  // nothing out of date to see below.
  ASSERT_EQ(names("A"), (std::vector<std::string>{"B", "OLD.TXT"}));
  ASSERT_EQ(names("A\\B"), std::vector<std::string>{"DEEP.TXT"});

  ASSERT_EQ(create(*volume, "A\\MINE.TXT", "mine"), FsError::none);
  std::filesystem::rename(in_root("a/old.txt"), in_root("a/new.txt"));
  write_host_file(in_root("a/b/more.txt"), "more");
  // MINE.TXT went through the volume and shows at once. The rename to new.txt did not, so OLD.TXT
  // is still listed until the cache is dropped.
  EXPECT_EQ(names("A"), (std::vector<std::string>{"B", "MINE.TXT", "OLD.TXT"}));
  volume->drop_cache();
  EXPECT_EQ(names("A"), (std::vector<std::string>{"B", "MINE.TXT", "NEW.TXT"}));
  // The change lies a level below A, so looking again at the top folder alone would miss more.txt.
  EXPECT_EQ(names("A\\B"), (std::vector<std::string>{"DEEP.TXT", "MORE.TXT"}));
  std::string contents;
  EXPECT_EQ(read_volume_file(*volume, dos_path("A\\NEW.TXT"), &contents), FsError::none);
  // The new name leads to the old contents, so the file can be opened and not just listed.
  EXPECT_EQ(contents, "old");

  // A directory put in another's place is listed anew, though its own time
  // is older than the listing.
  std::filesystem::create_directories(scratch_.file("other"));
  write_host_file(scratch_.file("other/swapped.txt"), "swapped");
  std::filesystem::rename(in_root("a/b"), scratch_.file("b-was"));
  std::filesystem::rename(scratch_.file("other"), in_root("a/b"));
  volume->drop_cache();
  EXPECT_EQ(names("A\\B"), std::vector<std::string>{"SWAPPED.TXT"});
}

TEST_F(HostDirectoryVolumeTest, ReadOnlyVolumeRefusesEveryWrite) {
  write_host_file(in_root("file.txt"), "kept");
  // Taken before the refused writes, so that a temporary file or an empty new one left behind
  // would show as a difference.
  const auto before = host_names(root_);
  auto volume = open(false);
  media_fixtures::expect_refuses_writes(*volume, "FILE.TXT");
  EXPECT_EQ(host_names(root_), before);
  EXPECT_EQ(read_host_file(in_root("file.txt")), "kept");
}

// On the volume at commit; on the host, under its DOS name, once the commits
// are completed.
TEST_F(HostDirectoryVolumeTest, NewFileAppearsUnderItsDosNameOnlyAtCommit) {
  // Follows one file through its stages: hidden while it is written, on the volume after commit,
  // on the host under its name after complete_commits.
  std::filesystem::create_directory(in_root("sub"));
  auto volume = open();
  const std::string contents = media_fixtures::patterned_bytes(10000, 1);
  std::string read;

  std::unique_ptr<host::FileWriter> writer;
  ASSERT_EQ(volume->create_file(dos_path("SUB\\NEW.TXT"), contents.size(), {}, &writer),
            FsError::none);
  // Two writes of 4000 and 6000 bytes add up to the size announced, and the comparison of the
  // contents below shows that they were joined in order.
  ASSERT_EQ(writer->write(bytes_of(contents).first(4000)), FsError::none);
  ASSERT_EQ(writer->write(bytes_of(contents).subspan(4000)), FsError::none);
  DirEntry entry;
  EXPECT_EQ(volume->stat(dos_path("SUB\\NEW.TXT"), &entry), FsError::not_found);
  // While the file is being written the host holds one entry, under a temporary name.
  // canonical_name gives an empty string for it, so it is no name that DOS could ask for.
  const auto pending = host_names(in_root("sub"));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(host::canonical_name(*pending.begin()), "") << *pending.begin();

  ASSERT_EQ(writer->commit(), FsError::none);
  ASSERT_EQ(volume->stat(dos_path("SUB\\NEW.TXT"), &entry), FsError::none);
  // Read between commit and complete_commits: the volume must already give the whole contents,
  // though the host name is only promised after the next step.
  EXPECT_EQ(read_volume_file(*volume, dos_path("SUB\\NEW.TXT"), &read), FsError::none);
  EXPECT_EQ(read, contents);
  ASSERT_EQ(volume->complete_commits(), FsError::none);
  EXPECT_EQ(host_names(in_root("sub")), std::set<std::string>{"NEW.TXT"});
  EXPECT_EQ(read_host_file(in_root("sub/NEW.TXT")), contents);
  ASSERT_EQ(volume->stat(dos_path("SUB\\NEW.TXT"), &entry), FsError::none);
  EXPECT_EQ(entry.size, contents.size());
  // Destroying a writer that has not committed removes its file. After a commit it must leave the
  // file alone.
  writer.reset();
  EXPECT_EQ(read_host_file(in_root("sub/NEW.TXT")), contents);

  // A directory has no writer and no commit, and it is on the host as soon as the call returns.
  ASSERT_EQ(volume->make_directory(dos_path("SUB\\NEWDIR"), {}), FsError::none);
  EXPECT_TRUE(std::filesystem::is_directory(in_root("sub/NEWDIR")));
}

TEST_F(HostDirectoryVolumeTest, ReplacedFileKeepsOldContentsUntilCommitAndItsHostName) {
  write_host_file(in_root("notes.txt"), "old");
  auto volume = open();

  std::unique_ptr<host::FileWriter> writer;
  const std::string replacement = "new contents";
  ASSERT_EQ(volume->create_file({"NOTES.TXT"}, replacement.size(), {}, &writer), FsError::none);
  ASSERT_EQ(writer->write(bytes_of(replacement)), FsError::none);
  std::string contents;
  // The new contents are written in full but not committed, so readers still get the old file.
  EXPECT_EQ(read_volume_file(*volume, {"NOTES.TXT"}, &contents), FsError::none);
  EXPECT_EQ(contents, "old");

  ASSERT_EQ(writer->commit(), FsError::none);
  ASSERT_EQ(volume->complete_commits(), FsError::none);
  // The DOS name given was NOTES.TXT, yet the host file keeps its small letters, and no second
  // file or temporary one is left beside it.
  EXPECT_EQ(host_names(root_), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(read_host_file(in_root("notes.txt")), replacement);
}

TEST_F(HostDirectoryVolumeTest, UnfinishedWriterLeavesTheVolumeAsItWas) {
  write_host_file(in_root("old.txt"), "old");
  auto volume = open();
  const auto before = host_names(root_);

  // Each case gets a writer for a file of 8 bytes and ends without a good commit: "half" is 4
  // bytes and too short, while "eight by" fills the size exactly, so the three bytes of "tes" no
  // longer fit.
  struct Case {
    const char* name;
    const char* path;
    std::function<void(host::FileWriter&)> misuse;
  } cases[] = {
      {"abandoned new file", "NEW.TXT",
       [](host::FileWriter& writer) { EXPECT_EQ(writer.write(bytes_of("half")), FsError::none); }},
      {"abandoned replacement", "OLD.TXT",
       [](host::FileWriter& writer) { EXPECT_EQ(writer.write(bytes_of("half")), FsError::none); }},
      {"commit short of the size", "OLD.TXT",
       [](host::FileWriter& writer) {
         EXPECT_EQ(writer.write(bytes_of("half")), FsError::none);
         EXPECT_EQ(writer.commit(), FsError::write_fault);
       }},
      {"write beyond the size", "NEW.TXT",
       [](host::FileWriter& writer) {
         EXPECT_EQ(writer.write(bytes_of("eight by")), FsError::none);
         EXPECT_EQ(writer.write(bytes_of("tes")), FsError::disk_full);
       }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<host::FileWriter> writer;
    ASSERT_EQ(volume->create_file({c.path}, 8, {}, &writer), FsError::none) << c.name;
    c.misuse(*writer);
    // Destroying the writer is what cleans up, so the folder is compared only after this.
    writer.reset();
    EXPECT_EQ(host_names(root_), before) << c.name;
    EXPECT_EQ(read_host_file(in_root("old.txt")), "old") << c.name;
  }
}

TEST_F(HostDirectoryVolumeTest, FileLargerThanTheFileSystemIsRefusedBeforeAnythingIsWritten) {
  write_host_file(in_root("old.txt"), "old");
  auto volume = open();
  struct statvfs file_system {};
  ASSERT_EQ(statvfs(root_.c_str(), &file_system), 0);
  // One byte more than the whole file system, not than its free space, so the size cannot fit
  // whatever else is stored or deleted during the test.
  const uint64_t too_big = uint64_t{file_system.f_blocks} * file_system.f_frsize + 1;
  const auto before = host_names(root_);

  for (const char* name : {"NEW.TXT", "OLD.TXT"}) {
    std::unique_ptr<host::FileWriter> writer;
    EXPECT_EQ(volume->create_file({name}, too_big, {}, &writer), FsError::disk_full) << name;
    // A refusal leaves no writer behind, and the unchanged names below show that no temporary file
    // was made either.
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(host_names(root_), before) << name;
  }
  EXPECT_EQ(read_host_file(in_root("old.txt")), "old");
  uint64_t free = 0;
  ASSERT_EQ(volume->free_bytes(&free), FsError::none);
  EXPECT_GT(free, 0u);
  // The free space is reported in bytes and has to stay below the size of the whole file system.
  EXPECT_LT(free, too_big);
}

TEST_F(HostDirectoryVolumeTest, WritesNeverGoThroughHiddenLinks) {
  // Both names are exactly what DOS would use. They read as not found, but creating under them has
  // to be refused, since the host name is taken by something that must not be replaced or
  // followed.
  symlink_in_root("../secret.txt", "LINK.TXT");
  symlink_in_root(scratch_.file("outdir"), "LINKDIR");
  symlink_in_root("../secret.txt", "other.txt");
  auto volume = open();

  std::unique_ptr<host::FileWriter> writer;
  EXPECT_EQ(volume->create_file({"LINK.TXT"}, 3, {}, &writer), FsError::access_denied);
  EXPECT_EQ(volume->make_directory({"LINKDIR"}, {}), FsError::access_denied);
  // With the link as a folder on the way the answer is path_not_found, the same as when reading
  // through it.
  EXPECT_EQ(volume->create_file(dos_path("LINKDIR\\X.TXT"), 3, {}, &writer),
            FsError::path_not_found);
  EXPECT_EQ(volume->make_directory(dos_path("LINKDIR\\NEW"), {}), FsError::path_not_found);
  // A link under another host spelling is simply absent: the new file goes beside it.
  EXPECT_EQ(create(*volume, "OTHER.TXT", "mine"), FsError::none);
  EXPECT_EQ(read_host_file(in_root("OTHER.TXT")), "mine");
  EXPECT_TRUE(std::filesystem::is_symlink(in_root("other.txt")));

  // A link that takes the name while the file is being written is not
  // replaced: the file is lost, and the volume says so from then on.
  ASSERT_EQ(volume->create_file({"LATE.TXT"}, 4, {}, &writer), FsError::none);
  ASSERT_EQ(writer->write(bytes_of("late")), FsError::none);
  // Made after create_file has already accepted the name, so a check at creation alone would not
  // notice it.
  symlink_in_root("../secret.txt", "LATE.TXT");
  // commit puts the file on the volume and still succeeds. The name on the host is taken at
  // complete_commits, and the refusal comes out there.
  EXPECT_EQ(writer->commit(), FsError::none);
  EXPECT_EQ(volume->complete_commits(), FsError::access_denied);
  EXPECT_EQ(volume->complete_commits(), FsError::write_fault);
  writer.reset();
  EXPECT_TRUE(std::filesystem::is_symlink(in_root("LATE.TXT")));

  // Neither target outside the tree was written to, and the exact list of names below shows that
  // no temporary file stayed behind.
  EXPECT_EQ(read_host_file(scratch_.file("secret.txt")), "outside");
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.file("outdir")));
  EXPECT_EQ(host_names(root_),
            (std::set<std::string>{"LATE.TXT", "LINK.TXT", "LINKDIR", "OTHER.TXT", "other.txt"}));
}

// DOS stamps hold local time and the host holds UTC, so both directions are checked, in summer and
// in winter.
TEST_F(HostDirectoryVolumeTest, TimestampsAreLocalTime) {
  CentralEuropeanTime zone;
  auto volume = open();

  // Summer (UTC+2) and winter (UTC+1) local times.
  ASSERT_EQ(create(*volume, "SUMMER.TXT", "s", dos_stamp(1996, 7, 17, 14, 32, 10)), FsError::none);
  ASSERT_EQ(volume->make_directory({"WINTER"}, dos_stamp(1999, 1, 2, 3, 4, 6)), FsError::none);
  struct stat status {};
  ASSERT_EQ(::stat(in_root("SUMMER.TXT").c_str(), &status), 0);
  // 14:32:10 in summer is two hours ahead of UTC, so the host must hold 12:32:10. The winter
  // directory goes from 03:04:06 to 02:04:06.
  EXPECT_EQ(status.st_mtime, utc_time(1996, 7, 17, 12, 32, 10));
  ASSERT_EQ(::stat(in_root("WINTER").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, utc_time(1999, 1, 2, 2, 4, 6));

  // Host times and the stamps DOS should see. Seconds are kept in steps of two, so 22:59:59 UTC
  // becomes 23:59:58 local time. Years before 1980 or after 2107 do not fit a stamp and are moved
  // to the first or last one that does.
  struct Case {
    const char* name;
    time_t mtime;
    DosTimestamp expected;
  } cases[] = {
      {"summer.txt", utc_time(1996, 7, 17, 12, 32, 10), dos_stamp(1996, 7, 17, 14, 32, 10)},
      {"odd.txt", utc_time(2001, 12, 31, 22, 59, 59), dos_stamp(2001, 12, 31, 23, 59, 58)},
      {"old.txt", utc_time(1975, 6, 1, 12, 0, 0), dos_stamp(1980, 1, 1, 0, 0, 0)},
      {"late.txt", utc_time(2108, 6, 1, 12, 0, 0), dos_stamp(2107, 12, 31, 23, 59, 58)},
  };
  std::filesystem::create_directory(in_root("stamps"));
  for (const Case& c : cases) {
    const std::string path = in_root("stamps/") + c.name;
    write_host_file(path, "t");
    // Access and modification time, both set to the same whole second.
    const timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.name;
  }
  volume->drop_cache();  // as when the machine regains control: the host changed meanwhile
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->list({"STAMPS"}, &entries), FsError::none);
  // Checked before the lookups, so a file that a stamp out of range had made invisible would be
  // noticed here.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const Case& c : cases) {
    DirEntry entry;
    ASSERT_EQ(volume->stat({"STAMPS", host::canonical_name(c.name)}, &entry), FsError::none);
    EXPECT_EQ(entry.modified.date, c.expected.date) << c.name;
    EXPECT_EQ(entry.modified.time, c.expected.time) << c.name;
  }
  // The directory made through the volume comes back with the very stamp it was given, a full
  // round trip through UTC.
  DirEntry winter;
  ASSERT_EQ(volume->stat({"WINTER"}, &winter), FsError::none);
  EXPECT_EQ(winter.modified.date, dos_stamp(1999, 1, 2, 3, 4, 6).date);
  EXPECT_EQ(winter.modified.time, dos_stamp(1999, 1, 2, 3, 4, 6).time);
}

// Making, renaming or replacing an entry needs write permission on the folder, so FILE.TXT cannot
// be replaced whatever its own permissions are.
TEST_F(HostDirectoryVolumeTest, FolderWithoutWritePermissionGivesAccessDenied) {
  write_host_file(in_root("file.txt"), "kept");
  // Lets the unprivileged child reach the folder, so that the refusal comes from the folder itself
  // and not from the way to it.
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0555), 0);
  const std::string root = root_;

  const int result = run_unprivileged([&root] {
    std::string error;
    auto volume = host::open_host_directory(root, true, &error);
    // Cannot be taken for the expected result, whose upper and lower four bits are equal; those of
    // 254 differ.
    if (volume == nullptr) return 254;
    std::unique_ptr<host::FileWriter> writer;
    const FsError create = volume->create_file({"FILE.TXT"}, 1, {}, &writer);
    const FsError make = volume->make_directory({"NEWDIR"}, {});
    // Packs both errors into the one byte an exit code carries, four bits each, so this works for
    // error values below 16.
    return static_cast<int>(create) << 4 | static_cast<int>(make);
  });
  // The folder is made writable again before the checks, so that the scratch directory can be
  // removed afterwards.
  chmod(root_.c_str(), 0755);

  const int access_denied = static_cast<int>(FsError::access_denied);
  EXPECT_EQ(result, access_denied << 4 | access_denied);
  EXPECT_EQ(host_names(root_), std::set<std::string>{"file.txt"});
  EXPECT_EQ(read_host_file(in_root("file.txt")), "kept");
}

// Only the temporary files of processes that no longer run are removed,
// at any depth; a live run's file and the user's own files stay.
TEST_F(HostDirectoryVolumeTest, FolderDisketteRemovesOnlyStaleTemporaryFiles) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  // The child has to be waited for: until then its process id stays in use, and its file would not
  // count as left by an ended process.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string of_dead = ".vorka-" + std::to_string(dead) + "-4.tmp";
  // The parent of the test program is a process that is certainly running and is not the one
  // opening the folder.
  const std::string of_live = ".vorka-" + std::to_string(getppid()) + "-0.tmp";
  std::filesystem::create_directories(in_root("A/B"));
  // Besides the two real forms there are two that only resemble them, one without numbers and one
  // with a letter for the last number. Those may be the user's own files and have to stay.
  for (const std::string& name :
       {of_dead, of_live, std::string(".vorka-notes.tmp"),
        ".vorka-" + std::to_string(dead) + "-x.tmp", std::string("keep.txt")})
    for (const char* folder : {"", "A/B/"}) write_host_file(in_root(folder + name), "x");
  const std::set<std::string> kept = {of_live, ".vorka-notes.tmp",
                                      ".vorka-" + std::to_string(dead) + "-x.tmp", "keep.txt"};

  std::string error;
  // A write-protected diskette must not change its folder, not even to clear up.
  ASSERT_NE(host::open_folder_diskette(root_, false, &error), nullptr) << error;
  EXPECT_EQ(host_names(in_root("A/B")).count(of_dead), 1u);  // write-protected: untouched

  ASSERT_NE(host::open_folder_diskette(root_, true, &error), nullptr) << error;
  std::set<std::string> root_kept = kept;
  // The root also holds the folder A, which the lower folder does not.
  root_kept.insert("A");
  EXPECT_EQ(host_names(root_), root_kept);
  // The same set deep in the tree shows that the removal goes into subfolders and is as careful
  // there.
  EXPECT_EQ(host_names(in_root("A/B")), kept);
}

// A missing path and a path to a file both fail, with a message that names the path and has no
// line break, so it can be shown as a single line.
TEST(OpenHostDirectory, FailsWithOneLineForWhatIsNoDirectory) {
  test_support::TempDir scratch;
  write_host_file(scratch.file("file"), "x");
  for (const std::string& path : {scratch.file("missing"), scratch.file("file")}) {
    std::string error;
    EXPECT_EQ(host::open_host_directory(path, true, &error), nullptr) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
