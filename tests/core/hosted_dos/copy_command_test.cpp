// COPY of the built-in command interpreter over the three kinds of media,
// and the table of cases that VORKACMD.COM runs too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "platform/host/media/host_directory_volume.h"
#include "platform/interpreter.h"
#include "support/copy_cases.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using media_fixtures::read_host_file;
using test::TestMachine;
using test_support::TempDir;

// Runs COPY command lines on a test machine and judges the results from outside it. A fixture lays
// out a host folder as the CD and a FAT image as the diskette, starts the machine, runs commands,
// then destroys the machine so that mtools and fsck can read the finished image. Faults are
// provoked with a volume wrapper that alters what is read back and with a source image damaged
// while in use. A last fixture runs a shared table of cases once and lets its tests examine the
// recorded codes, output and files.
void write_file(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// The bytes repeat every 61 positions, since 7 and 61 share no factor. 61 does not divide a
// sector's 512 bytes either, so a lost or swapped sector shows up in a comparison. With seed 'a',
// index 9 gives 63 % 61 = 2, which is 'c'.
std::string pattern(size_t bytes, char seed) {
  std::string text(bytes, ' ');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(seed + i * 7 % 61);
  return text;
}

// A CD folder with a source directory, a blank 1.44 MB diskette in A:.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(cd.file("SRC/ONE.TXT"), "one\r\n");
    write_file(cd.file("SRC/TWO.DAT"), pattern(70000, 'a'));  // more than one block
    write_file(cd.file("SRC/EMPTY.TXT"), "");
    write_file(cd.file("SRC/SUB/DEEP.TXT"), "not copied");
    fs::create_directories(cd.file("NOTHING"));
    image = work.file("a.img");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  }

  // Boots a new machine with the CD as D: and the image in A:, then makes A: the current drive.
  // `more` adds further options, and `keys` holds the keystrokes waiting for any prompt a command
  // raises.
  void start(const std::vector<std::string>& more = {}, const std::string& keys = "") {
    std::vector<std::string> options{"--cdrom", "D=" + cd.path(), "--floppy", "A=" + image};
    options.insert(options.end(), more.begin(), more.end());
    pc.reset();  // a medium is locked by one machine at a time
    pc = std::make_unique<TestMachine>(options, keys);
    select_drive(1);
  }

  void end() { pc.reset(); }  // writes everything out and unlocks the image

  // Members are destroyed in reverse order, so the machine in pc goes before the folders it works
  // in.
  TempDir cd, work;
  std::string image;
  std::unique_ptr<TestMachine> pc;
};

TEST_F(CopyTest, DirectoryCopiesItsFilesAndNotItsSubdirectories) {
  start();
  ASSERT_EQ(make_directory("SRC"), 0);
  // Both paths lack a leading backslash, so they are taken from each drive's current directory,
  // here the root. The lower-case names must arrive in upper case.
  EXPECT_EQ(run_command("copy D:src A:src /v >NUL"), 0);
  end();
  EXPECT_EQ(test_support::fsck_findings(image), "");
  const std::vector<std::string> tree = test_support::mtools_tree(image);
  // The whole tree is compared, so a stray SUB or DEEP.TXT would fail the test as surely as a
  // missing file.
  EXPECT_EQ(tree, (std::vector<std::string>{"::/SRC/", "::/SRC/EMPTY.TXT", "::/SRC/ONE.TXT",
                                            "::/SRC/TWO.DAT"}));
  EXPECT_EQ(test_support::mtools_read(image, "::/SRC/TWO.DAT"),
            read_host_file(cd.file("SRC/TWO.DAT")));
  EXPECT_EQ(test_support::mtools_read(image, "::/SRC/ONE.TXT"), "one\r\n");
}

TEST_F(CopyTest, OneFileGoesToTheCurrentDirectoryByDefault) {
  start();
  // This sets D:'s current directory and leaves A: the current drive. D:one.txt is therefore found
  // in D:\SRC, while the omitted destination is A:'s root.
  change_directory("D:\\SRC");
  EXPECT_EQ(run_command("copy D:one.txt /v >NUL"), 0);
  EXPECT_EQ(run_command("copy D:TWO.DAT A:\\COPY.BIN"), 0);  // a new name
  end();
  EXPECT_EQ(test_support::mtools_read(image, "::/ONE.TXT"), "one\r\n");
  EXPECT_EQ(test_support::mtools_read(image, "::/COPY.BIN"),
            read_host_file(cd.file("SRC/TWO.DAT")));
}

// Left out, the destination is the current directory: where that cannot be
// used, the message names it, and nothing is written elsewhere in its place.
TEST_F(CopyTest, AnOmittedDestinationThatCannotBeUsedIsNamed) {
  TempDir hard_disk;
  fs::create_directories(hard_disk.file("GONE"));
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"copy D:\\SRC", "Invalid directory - C:\\GONE"},
      {"copy D:\\SRC\\ONE.TXT", "Invalid directory - C:\\GONE"},
      {"copy D:\\SRC\\*.TXT", "Invalid directory - C:\\GONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each pass removes the directory again below, so it has to be made anew before the machine
    // starts and changes into it.
    fs::create_directories(hard_disk.file("GONE"));
    start({"--drive", "C=" + hard_disk.path()});
    select_drive(3);
    ASSERT_EQ(change_directory("GONE"), 0);
    // The machine still holds C:\GONE as its current directory at this point, which is the state
    // the message must report.
    fs::remove(hard_disk.file("GONE"));  // another program removes it
    EXPECT_EQ(run_command(c.command), 1);
    EXPECT_NE(pc->output().find(std::string(c.message) + "\n"), std::string::npos) << pc->output();
    end();
    // An empty folder shows both that no file fell back to the root of C: and that GONE was not
    // created again.
    EXPECT_TRUE(fs::is_empty(hard_disk.path()));
  }

  // No diskette in the drive, and Fail answered.
  image = "," + image;
  // The waiting key f answers the error prompt for the empty drive. Without it the command would
  // have no answer to go on with.
  start({}, "f");
  EXPECT_EQ(run_command("copy D:\\SRC\\ONE.TXT"), 1);
  EXPECT_NE(pc->output().find("not ready - A:\\\n"), std::string::npos) << pc->output();
}

TEST_F(CopyTest, WildcardsMatchAsOnDos) {
  start();
  // *.TXT takes ONE.TXT and EMPTY.TXT. In the next command the question mark stands for one
  // character, so T?O.* takes TWO.DAT alone.
  EXPECT_EQ(run_command("copy D:\\SRC\\*.TXT A: >NUL"), 0);
  EXPECT_EQ(run_command("copy D:\\SRC\\T?O.* A:\\ >NUL"), 0);
  end();
  EXPECT_EQ(test_support::mtools_tree(image),
            (std::vector<std::string>{"::/EMPTY.TXT", "::/ONE.TXT", "::/TWO.DAT"}));
}

TEST_F(CopyTest, ReplacesAnExistingFile) {
  start();
  EXPECT_EQ(run_command("copy D:\\SRC\\TWO.DAT A:\\X.DAT >NUL"), 0);
  // Five bytes replace 70000, so nearly all of the old file's clusters must be released. The fsck
  // check below would report any that stayed allocated without an owner.
  EXPECT_EQ(run_command("copy D:\\SRC\\ONE.TXT A:\\X.DAT >NUL"), 0);
  end();
  EXPECT_EQ(test_support::mtools_read(image, "::/X.DAT"), "one\r\n");
  EXPECT_EQ(test_support::fsck_findings(image), "");
}

TEST_F(CopyTest, FailuresGiveANonzeroCodeAndLeaveNothingBehind) {
  start();
  make_directory("SRC");
  struct Case {
    const char* command;
    const char* why;
  } cases[] = {
      {"copy D:\\MISSING A:\\SRC /v >NUL", "missing source"},
      {"copy D:\\SRC\\GONE.TXT A:\\SRC /v >NUL", "missing source file"},
      {"copy D:\\SRC A:\\NOWHERE /v >NUL", "missing destination directory"},
      {"copy D:\\SRC\\ONE.TXT A:\\NO\\ONE.TXT >NUL", "missing destination path"},
      {"copy D:\\SRC\\ONE.TXT D:\\ >NUL", "read-only destination"},
      {"copy D:\\SRC\\ONE.TXT D:\\SRC >NUL", "onto itself"},
      {"copy D:\\SRC\\ONE.TXT A:\\SRC /Q >NUL", "unknown switch"},
      {"format a: >NUL", "unknown command"},
  };
  // The cases share one machine and one diskette, so the tree check after the loop covers what any
  // of them left behind.
  for (const Case& c : cases) EXPECT_NE(run_command(c.command), 0) << c.why;
  end();
  EXPECT_EQ(test_support::mtools_tree(image), std::vector<std::string>{"::/SRC/"});
  EXPECT_TRUE(fs::is_empty(cd.file("NOTHING")));
}

// DOS replaces no read-only file, and a directory's name holds no file: the
// copy fails and the diskette stays as it was.
TEST_F(CopyTest, RefusesToReplaceAReadOnlyFileOrADirectory) {
  const std::string i = "-i " + image + " ";
  write_file(work.file("old"), "old");
  // HELD\ONE.TXT is itself a directory. Copying ONE.TXT into HELD therefore meets a directory
  // under the very name the new file needs.
  ASSERT_EQ(test_support::run_mtools("mmd " + i + "::/HELD ::/HELD/ONE.TXT"), 0);
  ASSERT_EQ(test_support::run_mtools("mcopy " + i + work.file("old") + " ::/RDONLY.TXT"), 0);
  ASSERT_EQ(test_support::run_mtools("mattrib " + i + "+r ::/RDONLY.TXT"), 0);
  // Taken once the read-only file and the directories are in place, so each case can be held
  // against the same starting tree.
  const std::vector<std::string> before = test_support::mtools_tree(image);
  start();
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"copy D:\\SRC\\ONE.TXT A:\\RDONLY.TXT /v >A:\\LOG.TXT",
       "Access denied - A:\\RDONLY.TXT\r\n        0 file(s) copied\r\n"},
      {"copy D:\\SRC\\ONE.TXT A:\\HELD /v >A:\\LOG.TXT",
       "File creation error - A:\\HELD\\ONE.TXT\r\n        0 file(s) copied\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run_command(c.command), 1);
    // The machine has to let go of the image before mtools reads and changes it; start() at the
    // end of the pass boots a new one for the next case.
    end();
    EXPECT_EQ(test_support::mtools_read(image, "::/LOG.TXT"), c.message);
    EXPECT_EQ(test_support::mtools_read(image, "::/RDONLY.TXT"), "old");
    // The redirected log is the one file the command was meant to create. It goes before the tree
    // is compared with the earlier one.
    ASSERT_EQ(test_support::run_mtools("mdel " + i + "::/LOG.TXT"), 0);
    EXPECT_EQ(test_support::mtools_tree(image), before);
    EXPECT_EQ(test_support::fsck_findings(image), "");
    start();
  }
}

TEST_F(CopyTest, EmptySourceDirectoryCopiesNothing) {
  start();
  make_directory("NOTHING");
  // An existing but empty source counts as success, unlike the missing source in the failure
  // cases, which must give a nonzero code.
  EXPECT_EQ(run_command("copy D:\\NOTHING A:\\NOTHING /v >NUL"), 0);
}

TEST_F(CopyTest, FullDisketteLeavesNoHalfFile) {
  // 1500000 bytes exceed the whole image of 1440 * 1024 = 1474560 bytes, so this file cannot fit
  // whatever else is on the diskette.
  write_file(cd.file("BIG/HUGE.BIN"), pattern(1500000, 'h'));
  write_file(cd.file("BIG/SMALL.TXT"), "small");
  start();
  make_directory("BIG");
  EXPECT_NE(run_command("copy D:\\BIG A:\\BIG /v >NUL"), 0);
  end();
  EXPECT_EQ(test_support::fsck_findings(image), "");
  // Only the large file is ruled out. Whether SMALL.TXT was copied is left open, as it depends on
  // the order and on where COPY stops.
  for (const std::string& path : test_support::mtools_tree(image))
    EXPECT_NE(path, "::/BIG/HUGE.BIN");
}

TEST_F(CopyTest, RedirectionToNulCreatesNothingAndToAFileWritesTheMessages) {
  start();
  make_directory("SRC");
  EXPECT_EQ(run_command("copy D:\\SRC\\ONE.TXT A:\\SRC >NUL"), 0);
  // NUL with an extension still means the device, so the tree below must hold no NUL.TXT.
  EXPECT_EQ(run_command("copy D:\\SRC\\ONE.TXT A:\\SRC > nul.txt"), 0);
  EXPECT_EQ(run_command("copy D:\\SRC\\GONE.TXT A:\\SRC >A:\\LOG.TXT"), 1);
  // Checked after all three commands, the failing one included: its messages belong in LOG.TXT
  // alone.
  EXPECT_EQ(pc->output(), "");  // nothing reached standard output
  end();
  const std::vector<std::string> tree = test_support::mtools_tree(image);
  EXPECT_EQ(tree, (std::vector<std::string>{"::/LOG.TXT", "::/SRC/", "::/SRC/ONE.TXT"}));
  EXPECT_EQ(test_support::mtools_read(image, "::/LOG.TXT"),
            "File not found - D:\\SRC\\GONE.TXT\r\n        0 file(s) copied\r\n");
}

TEST_F(CopyTest, MessagesGoToStandardOutputWithoutRedirection) {
  start();
  EXPECT_EQ(run_command("copy D:\\SRC\\ONE.TXT A:\\"), 0);
  EXPECT_NE(pc->output().find("1 file(s) copied"), std::string::npos);
  // DIR is not a command this interpreter carries out, so it gets the unknown-command message and
  // code 1.
  EXPECT_EQ(run_command("dir"), 1);
  EXPECT_NE(pc->output().find("Bad command or file name"), std::string::npos);
}

TEST_F(CopyTest, FolderStandingInForADiskette) {
  TempDir folder;
  // start() hands `image` to the --floppy option, which takes a host folder as well as an image
  // file. The result can then be read straight from the folder.
  image = folder.path();
  start();
  make_directory("SRC");
  EXPECT_EQ(run_command("copy D:\\SRC A:\\SRC /v >NUL"), 0);
  end();
  EXPECT_EQ(read_host_file(folder.file("SRC/TWO.DAT")), read_host_file(cd.file("SRC/TWO.DAT")));
  EXPECT_FALSE(fs::exists(folder.file("SRC/SUB")));
}

TEST_F(CopyTest, FromAnIsoImage) {
  const std::string iso = work.file("cd.iso");
  ASSERT_EQ(
      test_support::run_command("xorriso -as mkisofs -quiet -o " + test_support::shell_quote(iso) +
                                " " + test_support::shell_quote(cd.path()))
          .exit_status,
      0);
  image = work.file("b.img");
  ASSERT_TRUE(test_support::make_fat_image(image, 720));
  // The machine is built here and not by start(), because this test needs the CD as E: and the
  // diskette in B:. `image` still names the diskette for the checks after end().
  pc = std::make_unique<TestMachine>(
      std::vector<std::string>{"--cdrom", "E=" + iso, "--floppy", "B=" + image});
  select_drive(2);
  make_directory("SRC");
  EXPECT_EQ(run_command("copy e:\\src b:src /v >NUL"), 0);
  end();
  EXPECT_EQ(test_support::mtools_read(image, "::/SRC/TWO.DAT"),
            read_host_file(cd.file("SRC/TWO.DAT")));
  EXPECT_EQ(test_support::fsck_findings(image), "");
}

// A volume that hands back other bytes than it was given: /V must notice.
class ForgetfulVolume final : public host::Volume {
 public:
  // Takes ownership of the real volume. Apart from writable(), which always answers true, and
  // open_read(), calls pass straight through, so files are stored intact and only reading them
  // back goes wrong.
  explicit ForgetfulVolume(std::unique_ptr<host::Volume> inner) : inner_(std::move(inner)) {}
  bool writable() const override { return true; }
  host::FsError stat(const host::DosPath& p, host::DirEntry* e) override {
    return inner_->stat(p, e);
  }
  host::FsError list(const host::DosPath& p, std::vector<host::DirEntry>* e) override {
    return inner_->list(p, e);
  }
  host::FsError make_directory(const host::DosPath& p, host::DosTimestamp t) override {
    return inner_->make_directory(p, t);
  }
  host::FsError open_read(const host::DosPath& p, std::unique_ptr<host::FileReader>* r) override {
    const host::FsError error = inner_->open_read(p, r);
    // Only a successful open is wrapped; an error goes back to the caller as it came. The real
    // reader moves into the wrapper, which then takes its place in *r.
    if (error == host::FsError::none) *r = std::make_unique<Garbling>(std::move(*r));
    return error;
  }
  host::FsError create_file(const host::DosPath& p, uint64_t s, host::DosTimestamp t,
                            std::unique_ptr<host::FileWriter>* w) override {
    return inner_->create_file(p, s, t, w);
  }
  host::FsError free_bytes(uint64_t* b) override { return inner_->free_bytes(b); }
  host::FsError flush() override { return inner_->flush(); }
  host::FsError complete_commits() override { return inner_->complete_commits(); }
  void drop_cache() override { inner_->drop_cache(); }

 private:
  struct Garbling final : host::FileReader {
    explicit Garbling(std::unique_ptr<host::FileReader> inner) : inner(std::move(inner)) {}
    uint64_t size() const override { return inner->size(); }
    host::FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
      const host::FsError error = inner->read(offset, buffer, got);
      // Flipping all eight bits always changes the byte, so a comparison cannot match by chance:
      // the 'o' of "one" (6Fh) reads as 90h. Each read that returns data is altered, so a file
      // checked in pieces differs in each of them. A read of nothing leaves the buffer alone.
      if (*got > 0) buffer[0] ^= 0xFF;
      return error;
    }
    std::unique_ptr<host::FileReader> inner;
  };
  std::unique_ptr<host::Volume> inner_;
};

// Drive E: over `folder`, through a ForgetfulVolume.
void add_forgetful_drive(host::Machine& machine, const std::string& folder) {
  std::string error;
  // Drives count from 1 for A:, so 5 is E:. The last argument is the medium's name, which turns up
  // in the exit messages as "E: forgetful".
  machine.dos().add_drive(
      5, std::make_unique<host::Drive>(
             host::DriveKind::hard_disk,
             std::make_unique<ForgetfulVolume>(host::open_host_directory(folder, true, &error)),
             "forgetful"));
}

TEST_F(CopyTest, VerifyCatchesWhatDidNotArriveIntact) {
  // A file too large to keep for its verify is compared piece by piece
  // with the source read again.
  write_file(cd.file("BIG/LARGE.BIN"), pattern(9u << 20, 'l'));
  TempDir target;
  start();
  add_forgetful_drive(pc->machine(), target.path());
  // The same file goes with and without /V, so the different outcome can only come from the
  // verify.
  EXPECT_NE(run_command("copy D:\\SRC\\ONE.TXT E:\\ /v >NUL"), 0);
  EXPECT_EQ(run_command("copy D:\\SRC\\ONE.TXT E:\\ >NUL"), 0);  // unverified, it goes unnoticed
  EXPECT_NE(run_command("copy D:\\BIG\\LARGE.BIN E:\\ /v >NUL"), 0);
  EXPECT_EQ(run_command("copy D:\\BIG\\LARGE.BIN E:\\ >NUL"), 0);
  // Read from the host folder and not through the wrapper, this shows that the data was stored
  // whole and only its reading was altered.
  EXPECT_EQ(read_host_file(target.file("LARGE.BIN")), read_host_file(cd.file("BIG/LARGE.BIN")));
}

TEST_F(CopyTest, AFailedCopyLeavesItsReasonForAfterTheRunWithTheMedium) {
  write_file(cd.file("BIG/HUGE.BIN"), pattern(1500000, 'h'));
  TempDir target;
  start();
  add_forgetful_drive(pc->machine(), target.path());
  make_directory("SRC");
  make_directory("BIG");
  // A reason is made of the destination's drive and medium, the command without its redirection,
  // and the message. In the third case the destination is left out, so the current drive A: is
  // named although the missing file belongs to D:.
  struct Case {
    std::string command, reason;
  } cases[] = {
      {"copy D:\\BIG A:\\BIG /v >NUL",
       "A: " + image + ": copy D:\\BIG A:\\BIG /v: Insufficient disk space"},
      {"copy D:\\SRC A:\\SRC /v >NUL", ""},  // a copy that works leaves nothing
      {"copy D:\\SRC\\GONE.TXT /v >NUL",
       "A: " + image + ": copy D:\\SRC\\GONE.TXT /v: File not found - D:\\SRC\\GONE.TXT"},
      {"copy D:\\SRC\\ONE.TXT E:\\ /v >NUL",
       "E: forgetful: copy D:\\SRC\\ONE.TXT E:\\ /v: Verify error - E:\\ONE.TXT"},
  };
  std::vector<std::string> reasons;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A nonzero code and a recorded reason must go together: a case with an empty reason has to
    // return 0.
    EXPECT_EQ(run_command(c.command.c_str()) != 0, !c.reason.empty());
    if (!c.reason.empty()) reasons.push_back(c.reason);
    // Reasons pile up in the order of the commands, so the whole list is compared after each one.
    // This also shows that a successful copy does not clear earlier reasons.
    EXPECT_EQ(pc->machine().exit_messages().lines(), reasons);
  }
  EXPECT_EQ(pc->output(), "");  // nothing is added to standard output
}

}  // namespace

namespace {

TEST(CopyReadError, UnreadableSourceAsksThenFails) {
  TempDir dir;
  const std::string source = dir.file("source.img");
  ASSERT_TRUE(test_support::make_fat_image(source, 1440));
  write_file(dir.file("data.bin"), pattern(3000, 'r'));
  ASSERT_EQ(
      test_support::run_mtools("mcopy -i " + test_support::shell_quote(source) + " " +
                               test_support::shell_quote(dir.file("data.bin")) + " ::/DATA.BIN"),
      0);
  const std::string target = dir.file("target.img");
  ASSERT_TRUE(test_support::make_fat_image(target, 1440));
  // The key f is the answer Fail, waiting for the prompt that the damaged source raises.
  TestMachine pc({"--floppy", "A=" + target, "--floppy", "B=" + source}, "f");
  // Once the machine runs, the file's first cluster is marked bad in both
  // allocation tables, as another program could: the diskette is damaged.
  {
    // The stream closes at the end of this block, so the changed bytes are in the file before COPY
    // reads it.
    std::fstream image(source, std::ios::in | std::ios::out | std::ios::binary);
    // The first table starts at sector 1, byte 512, and takes 9 sectors on a 1.44 MB diskette, so
    // the second starts at 512 + 4608 = 5120.
    for (const std::streamoff fat : {512, 512 + 9 * 512}) {
      // Table entries are 12 bits wide, so cluster 2's starts at byte 2 * 3 / 2 = 3. It fills that
      // byte and the low half of the next; the upper half, 4, is the low digit of cluster 3's link
      // to cluster 4.
      image.seekp(fat + 3);
      image.put(static_cast<char>(0xF7));
      image.put(static_cast<char>(0x0F | 0x40));  // cluster 2: FF7h; cluster 3's low bits kept
    }
  }
  select_drive(1);
  EXPECT_NE(run_command("copy B:\\DATA.BIN A:\\ /v >NUL"), 0);
  std::string screen;
  // All 25 rows are joined, so the checks do not depend on the row where the prompt appears. The f
  // after the question mark is the answer echoed.
  for (int row = 1; row <= 25; ++row) screen += pc.trimmed(row) + "\n";
  EXPECT_NE(screen.find("reading drive B"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Abort, Retry, Fail?f"), std::string::npos) << screen;
}

}  // namespace

namespace {

// The caller's state that a command must leave as it was.
struct CallerState {
  int drive;
  std::vector<std::string> directories;  // of A: to E:
  bool operator==(const CallerState&) const = default;
};

// Taken before and after a command, two of these compare equal only if the current drive and all
// five directories are unchanged.
CallerState caller_state(host::Dos& dos) {
  CallerState state{dos.current_drive(), {}};
  for (int drive = 1; drive <= 5; ++drive) {
    std::string path;
    dos.current_directory(drive, &path);
    state.directories.push_back(path);
  }
  return state;
}

// The shared table of COPY cases run by this interpreter, each once and in
// order, on the drives that the DOSBox test gives VORKACMD.COM.
class HostedCopyCommandTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The machine is local to this function, so it is gone,
  // and its media written out, before a test looks at the files.
  static void SetUpTestSuite() {
    folder = new TempDir;
    log = new std::vector<std::string>;
    output = new std::string;
    copy_cases::make_drives(*folder, copy_cases::Interpreter::hosted);
    TestMachine pc({"--cdrom", "D=" + folder->file("d"), "--floppy",
                    "A=" + copy_cases::image(*folder), "--drive", "C=" + folder->file("c")});
    select_drive(1);
    // A: and D: get current directories other than the root, so relative paths in the cases depend
    // on them and a command that fails to restore them is noticed.
    ASSERT_EQ(change_directory("\\CUR"), 0);
    ASSERT_EQ(change_directory("D:\\SRC"), 0);
    for (const copy_cases::CopyCase& c : copy_cases::cases) {
      if (!copy_cases::runs(c, copy_cases::Interpreter::hosted)) continue;
      const CallerState before = caller_state(pc.machine().dos());
      int16_t error = 0;
      const int32_t code = pc.machine().programs().execute("Z:\\COMMAND.COM", c.tail, &error);
      // Each entry joins the return code and the state check, for example "0 kept" for a success
      // that left the caller's drive and directories alone.
      log->push_back(std::to_string(code) +
                     (caller_state(pc.machine().dos()) == before ? " kept" : " changed"));
    }
    *output = pc.output();
  }

  static void TearDownTestSuite() {
    delete output;
    delete log;
    delete folder;
  }

  // These are static because the framework builds a new fixture object for each test, while the
  // results of the one run must outlast them all.
  static TempDir* folder;
  static std::vector<std::string>* log;
  static std::string* output;
};

TempDir* HostedCopyCommandTest::folder = nullptr;
std::vector<std::string>* HostedCopyCommandTest::log = nullptr;
std::string* HostedCopyCommandTest::output = nullptr;

TEST_F(HostedCopyCommandTest, EachCommandTailGivesItsReturnCodeAndMessages) {
  copy_cases::expect_each_outcome(*folder, *log, copy_cases::Interpreter::hosted);
  std::vector<std::string> lines;
  // emplace_back adds an entry before each read, so the read that fails at the end leaves one
  // empty string too many: "a\nb\n" gives a, b and an empty one. pop_back removes it.
  for (std::istringstream text(*output); std::getline(text, lines.emplace_back());) {
  }
  lines.pop_back();
  EXPECT_EQ(lines, copy_cases::standard_output);
}

// Judges the folder's drives as the suite's single run left them, after the whole table of cases.
TEST_F(HostedCopyCommandTest, FilesArriveWholeWhereThePathsSay) {
  copy_cases::expect_files_arrived_whole(*folder);
}

TEST_F(HostedCopyCommandTest, OnlyTheMatchingPlainFilesAreCopied) {
  copy_cases::expect_only_the_matching_plain_files_copied(*folder);
}

TEST_F(HostedCopyCommandTest, FailuresLeaveNoFileAndKeepWhatWasThere) {
  copy_cases::expect_failures_left_no_file(*folder);
}

}  // namespace
