// The whole run under faults and bad input: critical errors and the operator's
// answers, processes killed while writing, full diskettes, hostile keys and
// hostile CDs. Media stay consistent, nothing leaves its medium, and the CD is
// never changed.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "builder/build_run.h"
#include "platform/drives.h"
#include "platform/host/hosted_dos/dos_drives.h"
#include "platform/interpreter.h"
#include "platform/keyboard.h"
#include "support/fat_image_editor.h"
#include "support/fat_image_tools.h"
#include "support/iso_bytes.h"
#include "support/kill_before_write.h"
#include "support/loop_device.h"
#include "support/media_fixtures.h"
#include "support/planned_disks.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using media_fixtures::read_host_file;
using test::TestMachine;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::worse_than_lost_clusters;

const std::string next_diskette = "\x1b[1;5S";
const std::string complete_run_keys = "da " + next_diskette + " " + next_diskette + "  ";

// Every file, its size and its bytes, below `directory`.
std::string tree_digest(const std::string& directory) {
  return test_support::run_command(
             "cd " + shell_quote(directory) +
             " && find . -printf '%p %s %m %y\\n' | sort && find . -type f | sort | "
             "xargs -r md5sum")
      .output;
}

std::string screen_text(const TestMachine& pc) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += pc.trimmed(row) + "\n";
  return text;
}

class FaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    samples = new TempDir;
    ASSERT_TRUE(test_support::make_fat_image(samples->file("blank.img"), 1440));
    cd_digest = new std::string(tree_digest(test_support::shared_sample_cd().directory));
  }
  static void TearDownTestSuite() {
    // No run of the whole suite may have changed the CD.
    EXPECT_EQ(tree_digest(test_support::shared_sample_cd().directory), *cd_digest);
    delete cd_digest;
    delete samples;
  }

  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      images.push_back(work.file("V" + std::to_string(n) + ".img"));
      fs::copy_file(samples->file("blank.img"), images.back());
    }
  }

  // `image` blank again, as a fresh diskette.
  void blank(const std::string& image) {
    fs::remove(image);
    fs::copy_file(samples->file("blank.img"), image);
  }
  void blank_images() {
    for (const std::string& image : images) blank(image);
  }

  std::unique_ptr<TestMachine> machine(const std::string& keys, const std::string& floppies = "",
                                       const std::string& cd = "") {
    const std::string media =
        floppies.empty() ? images[0] + "," + images[1] + "," + images[2] : floppies;
    return std::make_unique<TestMachine>(
        std::vector<std::string>{
            "--cdrom", "D=" + (cd.empty() ? test_support::shared_sample_cd().directory : cd),
            "--floppy", "A=" + media},
        keys);
  }

  // Every file on the image is the CD's file of the same path, byte for byte.
  void expect_only_intact_files(const std::string& image, const std::string& cd = "") {
    EXPECT_EQ(test_support::files_unlike_cd(
                  image, cd.empty() ? test_support::shared_sample_cd().directory : cd),
              std::vector<std::string>{});
  }

  void expect_complete_diskettes(const std::string& cd = "") {
    for (int disk = 1; disk <= 3; ++disk) {
      SCOPED_TRACE("disk " + std::to_string(disk));
      EXPECT_EQ(test_support::fsck_findings(images[disk - 1]), "");
      EXPECT_EQ(test_support::mtools_tree(images[disk - 1]),
                test_support::expected_disk_tree(
                    cd.empty() ? test_support::shared_sample_cd().directory : cd, disk));
      expect_only_intact_files(images[disk - 1], cd);
    }
  }

  static TempDir* samples;
  static std::string* cd_digest;
  TempDir work;
  std::vector<std::string> images;
};

TempDir* FaultsTest::samples = nullptr;
std::string* FaultsTest::cd_digest = nullptr;

TEST_F(FaultsTest, WriteProtectedDisketteAsksAndFailLeadsToTheFailureStop) {
  auto pc = machine("da fx", images[0] + ":ro");
  EXPECT_EQ(pc->run_program(), 1);
  const std::string screen = screen_text(*pc);
  EXPECT_NE(screen.find("Write protect error writing drive A"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Abort, Retry, Fail?f"), std::string::npos) << screen;
  EXPECT_EQ(pc->output().substr(0, 17), "ERROR\nsystem = 1,");
  pc.reset();
  EXPECT_EQ(test_support::mtools_tree(images[0]), std::vector<std::string>{});
}

TEST_F(FaultsTest, AbortEndsTheProcessAtOnce) {
  auto pc = machine("da a", images[0] + ":ro");
  EXPECT_EQ(pc->run_program(), host::exit_aborted);
  EXPECT_EQ(pc->output(), "");
}

TEST_F(FaultsTest, OtherKeysAtThePromptAreIgnored) {
  // Keys without a character too, whose scan codes are A, R and f: F7,
  // Insert, Ctrl-F9.
  auto pc = machine("da xyz\r\x1b[A\x1b[18~\x1b[2~\x1b[20;5~9f", images[0] + ":ro");
  EXPECT_EQ(pc->run_program(), host::exit_keys_ended);  // failure stop's key wait, after the F
  EXPECT_NE(screen_text(*pc).find("Abort, Retry, Fail?f"), std::string::npos);
}

TEST_F(FaultsTest, RetryAfterTheImageWasMadeWritableFinishesTheBuild) {
  // Write protection by the file's permissions: root could write anyway, so
  // the machine runs as an ordinary user in a child process.
  const uid_t nobody = 65534;
  const bool as_root = ::geteuid() == 0;
  ::chmod(work.path().c_str(), 0777);
  ::chmod(fs::path(test_support::shared_sample_cd().directory).parent_path().c_str(), 0755);
  for (const std::string& image : images)
    if (as_root) {
      ASSERT_EQ(::chown(image.c_str(), nobody, nobody), 0);
    }
  ASSERT_EQ(::chmod(images[0].c_str(), 0444), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(90);
    auto pc = machine("da r" + next_diskette + " " + next_diskette + "  ");
    // The medium opened write-protected; now its owner makes it writable.
    if (!pc->machine().dos().drive(1)->floppy()->write_protected()) ::_exit(91);
    if (::chmod(images[0].c_str(), 0644) != 0) ::_exit(92);
    ::_exit(pc->run_program() == 0 ? 0 : 93);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_complete_diskettes();
}

// A device the kernel holds read-only opens write-protected; once it is
// writable (the tab slid back), Retry goes on.
TEST_F(FaultsTest, RetryAfterTheDeviceWasMadeWritableFinishesTheBuild) {
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  ASSERT_EQ(test_support::run_command("blockdev --setro " + device.path()).exit_status, 0);
  auto pc = machine("da r" + next_diskette + " " + next_diskette + "  ",
                    device.path() + "," + images[1] + "," + images[2]);
  EXPECT_TRUE(pc->machine().dos().drive(1)->floppy()->write_protected());
  ASSERT_EQ(test_support::run_command("blockdev --setrw " + device.path()).exit_status, 0);
  EXPECT_EQ(pc->run_program(), 0);
  pc.reset();
  expect_complete_diskettes();
}

TEST_F(FaultsTest, EmptyDriveIsNotReadyUntilADisketteIsInserted) {
  auto pc = machine(next_diskette + "r", "," + images[0]);
  select_drive(1);
  EXPECT_EQ(make_directory("A:\\NEW"), 0);
  const std::string screen = screen_text(*pc);
  EXPECT_NE(screen.find("Not ready reading drive A"), std::string::npos) << screen;
  pc.reset();
  EXPECT_EQ(test_support::mtools_tree(images[0]), std::vector<std::string>{"::/NEW/"});

  // Failed instead: the call fails and nothing is written anywhere.
  pc = machine("f", "," + images[1]);
  error_number = 0;
  EXPECT_EQ(make_directory("A:\\NEW"), -1);
  EXPECT_EQ(error_number, -1);
}

TEST_F(FaultsTest, KilledWhileWritingLeavesAtMostLostClustersAndIntactFiles) {
  auto build = [&] {
    auto pc = machine(complete_run_keys);
    pc->run_program();
  };
  const int writes = test_support::count_writes(build);
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> write_number(1, writes);
  int killed = 0;
  for (int seed = 0; seed < 30; ++seed) {
    blank_images();
    const int at = seed < 5 ? seed + 1 : write_number(random);
    const bool finished = test_support::run_killed_before_write(at, build);
    killed += finished ? 0 : 1;
    for (const std::string& image : images) {
      SCOPED_TRACE("killed before write " + std::to_string(at) + " of " + image);
      EXPECT_EQ(worse_than_lost_clusters(image), "");
      expect_only_intact_files(image);
    }
  }
  EXPECT_EQ(killed, 30);  // every kill fell inside the run
}

// What a crash leaves (lost clusters only) is taken by the next run, which
// builds on it and notes the lost clusters.
TEST_F(FaultsTest, ADisketteACrashLeftWithLostClustersIsTakenByTheNextRun) {
  auto build = [&] {
    auto pc = machine(complete_run_keys);
    pc->run_program();
  };
  const int writes = test_support::count_writes(build);
  bool lost = false;
  for (int at = 2; at <= writes && !lost; ++at) {
    blank_images();
    ASSERT_FALSE(test_support::run_killed_before_write(at, build));
    lost = test_support::fsck_findings(images[0]).find("Reclaimed ") != std::string::npos;
  }
  ASSERT_TRUE(lost) << "no kill left lost clusters";
  EXPECT_EQ(worse_than_lost_clusters(images[0]), "");

  auto pc = machine(complete_run_keys);
  EXPECT_EQ(pc->run_program(), 0);
  const std::vector<std::string> report = pc->machine().report();
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report[0].find("lost cluster"), std::string::npos) << report[0];
  EXPECT_EQ(worse_than_lost_clusters(images[0]), "");
  EXPECT_EQ(test_support::mtools_tree(images[0]),
            test_support::expected_disk_tree(test_support::shared_sample_cd().directory, 1));
  expect_only_intact_files(images[0]);
}

// A diskette damaged once the machine runs (by another program, or another
// diskette put in a real drive) is checked when it is put in and before it
// is mounted: it is never written, the status line and the report say why,
// and the run cannot end as a complete build.
TEST_F(FaultsTest, ADisketteDamagedAfterTheStartIsNeverWritten) {
  std::ofstream(work.file("a.txt")) << std::string(3000, 'a');
  ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(images[1]) + " " +
                                     shell_quote(work.file("a.txt")) + " ::/A.TXT"),
            0);
  auto pc = machine("da " + next_diskette + " a");
  {
    test_support::FatImageEditor editor(images[1]);
    for (uint16_t cluster : editor.chain("A.TXT")) editor.set_fat(cluster, 0);
    editor.save();
  }
  const std::string damaged = read_host_file(images[1]);
  EXPECT_EQ(pc->run_program(), 4);  // Abort at "Not ready"
  EXPECT_NE(screen_text(*pc).find("Not ready"), std::string::npos) << screen_text(*pc);
  EXPECT_NE(pc->machine().status_line().find(
                "disk 2 of 3, V2.img damaged, not used (fsck.fat -a repairs it)"),
            std::string::npos)
      << pc->machine().status_line();
  const std::vector<std::string> report = pc->machine().report();
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[1], "A: " + images[1] +
                           ": damaged, left as it was: \\A.TXT: cluster 2 of its chain is marked "
                           "free; run \"fsck.fat -a " +
                           images[1] + "\" to repair it, or use another diskette");
  pc.reset();
  EXPECT_TRUE(read_host_file(images[1]) == damaged) << "the damaged diskette was written";
}

// mtools takes no lock: a user may mcopy into a mounted image while the
// machine waits. The machine's next change must see that file, never write
// its own older tables over it.
TEST_F(FaultsTest, AnotherProgramWritingTheImageMeanwhileKeepsItsFile) {
  const std::string other = media_fixtures::patterned_bytes(5000, 7);
  std::ofstream(work.file("other.txt"), std::ios::binary) << other;
  struct Case {
    const char* when;
    std::function<void()> next_change;
    const char* made;
  } cases[] = {
      {"before the next command",
       [] { EXPECT_EQ(run_command("copy D:\\WORKSHOP\\VORKA\\INSTALL.EXE A:\\ /v >NUL"), 0); },
       "::/INSTALL.EXE"},
      {"during a key wait",
       [] {
         read_key();
         EXPECT_EQ(make_directory("A:\\LATE"), 0);
       },
       "::/LATE/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    blank(images[0]);
    // Two keys: the first finds the diskette just written in the drive and is held.
    auto pc = machine("  ", images[0]);
    ASSERT_EQ(run_command("copy D:\\WORKSHOP\\VORKA\\FILES01.DAT A:\\ /v >NUL"), 0);
    ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(images[0]) + " " +
                                       shell_quote(work.file("other.txt")) + " ::/OTHER.TXT"),
              0);
    c.next_change();
    pc.reset();
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    EXPECT_TRUE(test_support::mtools_read(images[0], "::/OTHER.TXT") == other)
        << "OTHER.TXT changed";
    const std::vector<std::string> tree = test_support::mtools_tree(images[0]);
    EXPECT_NE(std::find(tree.begin(), tree.end(), c.made), tree.end());
    // The rest are the CD's own files, intact.
    ASSERT_EQ(test_support::run_mtools("mdel -i " + shell_quote(images[0]) + " ::/OTHER.TXT"), 0);
    expect_only_intact_files(images[0]);
  }
}

// Another program may put another file under the image's name (a rename
// over it, or a delete), or cut the image short, while the machine waits.
// The next command writes the file the name now holds, as a diskette put in,
// or finds no diskette; never the one gone from view, which would leave the
// user's image without it, nor past the end of one cut short, which would
// leave zeros where the files were.
TEST_F(FaultsTest, AnImageReplacedUnderItsNameIsTheDisketteWrittenNext) {
  const std::string other = media_fixtures::patterned_bytes(5000, 7);
  std::ofstream(work.file("other.txt"), std::ios::binary) << other;
  const std::string install = "::/INSTALL.EXE";
  enum class Change { renamed_over, deleted, cut_short };
  for (const Change change : {Change::renamed_over, Change::deleted, Change::cut_short}) {
    SCOPED_TRACE(static_cast<int>(change));
    blank(images[0]);
    auto pc = machine("f", images[0]);
    ASSERT_EQ(run_command("copy D:\\WORKSHOP\\VORKA\\FILES01.DAT A:\\ /v >NUL"), 0);
    const std::string replacement = work.file("replacement.img");
    fs::copy_file(samples->file("blank.img"), replacement, fs::copy_options::overwrite_existing);
    ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(replacement) + " " +
                                       shell_quote(work.file("other.txt")) + " ::/OTHER.TXT"),
              0);
    if (change == Change::renamed_over) fs::rename(replacement, images[0]);
    if (change == Change::deleted) fs::remove(images[0]);
    if (change == Change::cut_short)
      fs::resize_file(images[0], 34 * 512);  // the tables and one sector
    // Not ready: "Fail", the key given, ends the copy with an error.
    EXPECT_EQ(run_command("copy D:\\WORKSHOP\\VORKA\\INSTALL.EXE A:\\ /v >NUL") == 0,
              change == Change::renamed_over);
    pc.reset();
    if (change == Change::cut_short) {
      EXPECT_EQ(fs::file_size(images[0]), 34u * 512);
    }
    if (change != Change::renamed_over) continue;
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    EXPECT_EQ(test_support::mtools_tree(images[0]),
              (std::vector<std::string>{install, "::/OTHER.TXT"}));
    EXPECT_TRUE(test_support::mtools_read(images[0], "::/OTHER.TXT") == other)
        << "OTHER.TXT changed";
  }
}

// A rename by another program changes a directory sector and nothing else;
// the machine's next command must read that sector anew before writing an
// entry beside it, never write back the name it held.
TEST_F(FaultsTest, AnotherProgramRenamingInADirectoryMeanwhileKeepsItsName) {
  auto pc = machine("", images[0]);
  ASSERT_EQ(make_directory("A:\\DIR"), 0);
  ASSERT_EQ(run_command("copy D:\\WORKSHOP\\VORKA\\FILES01.DAT A:\\DIR /v >NUL"), 0);
  ASSERT_EQ(test_support::run_mtools("mren -i " + shell_quote(images[0]) +
                                     " ::/DIR/FILES01.DAT ::/DIR/RENAMED.DAT"),
            0);
  EXPECT_EQ(run_command("copy D:\\WORKSHOP\\VORKA\\INSTALL.EXE A:\\DIR /v >NUL"), 0);
  pc.reset();
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  EXPECT_EQ(test_support::mtools_tree(images[0]),
            (std::vector<std::string>{"::/DIR/", "::/DIR/INSTALL.EXE", "::/DIR/RENAMED.DAT"}));
  EXPECT_TRUE(
      test_support::mtools_read(images[0], "::/DIR/RENAMED.DAT") ==
      read_host_file(test_support::shared_sample_cd().directory + "/WORKSHOP/VORKA/FILES01.DAT"));
}

// After a critical error nothing held of the diskette is trusted: a Retry
// reads it again, and so sees what the user mended while the prompt waited.
TEST_F(FaultsTest, RetryAfterACriticalErrorReadsTheDisketteAgain) {
  ASSERT_EQ(test_support::run_mtools("mmd -i " + shell_quote(images[0]) + " ::DIR ::DIR/SUB"), 0);
  const std::string sound = read_host_file(images[0]);
  const size_t dir_entry = sound.find("DIR        \x10"), sub_entry = sound.find("SUB        \x10");
  ASSERT_NE(dir_entry, std::string::npos);
  ASSERT_NE(sub_entry, std::string::npos);
  std::string looping = sound;
  looping.replace(sub_entry + 26, 2, sound, dir_entry + 26, 2);  // SUB at its parent's cluster

  auto pc = machine("", images[0]);
  // Damaged by another program once the machine runs: not used until mended.
  std::ofstream(images[0], std::ios::binary) << looping;
  host::Dos& dos = pc->machine().dos();
  int asked = 0;
  dos.set_critical_error_handler([&](const host::CriticalError& error) {
    ++asked;
    EXPECT_EQ(error.error, host::FsError::not_ready);
    std::ofstream(images[0], std::ios::binary) << sound;
    return asked == 1 ? host::CriticalAction::retry : host::CriticalAction::fail;
  });
  std::vector<host::DirEntry> entries;
  EXPECT_EQ(dos.on_medium(1, false,
                          [&](host::Volume& volume) {
                            return volume.list({"DIR", "SUB"}, &entries);
                          }),
            host::FsError::none);
  EXPECT_EQ(asked, 1);
}

// A diskette taken out and put back is read anew: what another program
// changed in its directories meanwhile shows.
TEST_F(FaultsTest, DisketteTakenOutAndPutBackIsReadAgain) {
  ASSERT_EQ(test_support::run_mtools("mmd -i " + shell_quote(images[0]) + " ::DIR"), 0);
  std::ofstream(work.file("old.txt")) << "old";
  ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(images[0]) + " " +
                                     shell_quote(work.file("old.txt")) + " ::DIR/OLD.TXT"),
            0);
  auto pc = machine("", images[0] + "," + images[1]);
  host::Dos& dos = pc->machine().dos();
  auto names_in_dir = [&] {
    std::vector<host::DirEntry> entries;
    EXPECT_EQ(dos.on_medium(1, false,
                            [&](host::Volume& volume) { return volume.list({"DIR"}, &entries); }),
              host::FsError::none);
    std::vector<std::string> names;
    for (const host::DirEntry& entry : entries) names.push_back(entry.name);
    return names;
  };
  EXPECT_EQ(names_in_dir(), std::vector<std::string>{"OLD.TXT"});
  dos.drive(1)->floppy()->next_medium();
  ASSERT_EQ(test_support::run_mtools("mren -i " + shell_quote(images[0]) +
                                     " ::DIR/OLD.TXT ::DIR/NEW.TXT"),
            0);
  // Past the last entry the drive is empty; the next change puts the first back.
  dos.drive(1)->floppy()->next_medium();
  dos.drive(1)->floppy()->next_medium();
  EXPECT_EQ(names_in_dir(), std::vector<std::string>{"NEW.TXT"});
}

// The files of one command share one pair of barriers, a flush after their
// data and one after the tables: never one pair per file, never none.
TEST_F(FaultsTest, EachCommandMakesItsTwoFlushes) {
  const int commands = static_cast<int>(test_support::plan_commands('D', 'A').size());
  const int flushes = test_support::count_system_calls(SYS_fdatasync, [&] {
    auto pc = machine(complete_run_keys);
    pc->run_program();
  });
  EXPECT_GE(flushes, 2 * commands);
  EXPECT_LT(flushes, 3 * commands);
  expect_complete_diskettes();
}

TEST_F(FaultsTest, TemporaryFileOfAKilledFolderRunIsGoneAfterTheNextRun) {
  std::string media;
  for (const char* folder : {"F1", "F2", "F3"}) {
    fs::create_directory(work.file(folder));
    media += (media.empty() ? "" : ",") + work.file(folder);
  }
  auto temporary_files = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(work.path()))
      if (entry.path().filename().string().rfind(".vorka-", 0) == 0) found.push_back(entry.path());
    return found;
  };
  // Killed when the first file is written but not yet renamed into place.
  const bool finished = test_support::run_killed_before_system_call(SYS_renameat2, 1, [&] {
    auto pc = machine(complete_run_keys, media);
    pc->run_program();
  });
  ASSERT_FALSE(finished);
  ASSERT_EQ(temporary_files().size(), 1u);  // what the killed run left

  auto pc = machine(complete_run_keys, media);
  EXPECT_EQ(pc->run_program(), 0);
  pc.reset();
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

TEST_F(FaultsTest, FullDisketteStopsTheBuildWithNoFileThatLooksComplete) {
  TempDir large;
  test_support::make_sample_cd(large.file("cd"), "", 100);
  std::ofstream(large.file("cd/WORKSHOP/VORKA/FILES01.DAT"), std::ios::app)
      << std::string(300000, 'x');
  auto pc = machine("da x", "", large.file("cd"));
  EXPECT_EQ(pc->run_program(), 1);
  EXPECT_EQ(pc->output().substr(0, 6), "ERROR\n");
  pc.reset();
  EXPECT_EQ(test_support::fsck_findings(images[0]), "");
  expect_only_intact_files(images[0], large.file("cd"));
}

TEST_F(FaultsTest, BadKeysEverywhereNeverBreakTheRun) {
  const std::string alphabets[] = {
      "0123456789!@#$%^&*()-=[];',./`~ \r\t",
      std::string("\x00\x01\x02\x04\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x1a\x1b\x7f", 15),
      "\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5S\x1b[3~\x1b[Z\x1b[[A\x1bO",
      "dDaAbBcCzZ \r",
  };
  std::mt19937 random(4711);
  const auto initial = TestMachine().screen();
  for (int seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string keys;
    const int length = 1 + static_cast<int>(random() % 1500);
    for (int i = 0; i < length; ++i) {
      if (seed % 5 == 4) {
        keys += static_cast<char>(random() % 256);  // a burst of any bytes
      } else {
        const std::string& alphabet = alphabets[(seed + i / 40) % 4];
        keys += alphabet[random() % alphabet.size()];
      }
    }
    blank_images();
    auto pc = machine(keys);
    const int status = pc->run_program();
    const bool expected_end = status == 0 || status == 1 || status == host::exit_keys_ended ||
                              status == host::exit_aborted || status == host::exit_break;
    EXPECT_TRUE(expected_end) << status;
    if (status == 0) {
      EXPECT_EQ(pc->screen(), initial);
    }
    if (status == host::exit_keys_ended || status == host::exit_break) {
      // The introduction above, and nothing below the windows.
      EXPECT_EQ(pc->trimmed(2, 2, 79), "This program builds a set of VORKA diskettes from the");
      for (int row = 17; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
          EXPECT_EQ(pc->cell(row, column), 0x0720) << row << "," << column;
    }
    pc.reset();
    for (const std::string& image : images) {
      EXPECT_EQ(test_support::fsck_findings(image), "");
      expect_only_intact_files(image);
    }
  }
}

TEST_F(FaultsTest, EndOfInputAtEveryPrompt) {
  // Cut the complete run's keys after each key: every wait ends the same way.
  for (size_t cut = 0; cut < complete_run_keys.size(); ++cut) {
    if (cut > 3 && complete_run_keys[cut - 1] == '\x1b') continue;  // inside Ctrl-F4
    blank_images();
    auto pc = machine(complete_run_keys.substr(0, cut));
    EXPECT_EQ(pc->run_program(), host::exit_keys_ended) << cut;
  }
}

TEST_F(FaultsTest, HostileCdCannotReachOutsideItsMedia) {
  TempDir outside, hostile;
  std::ofstream(outside.file("SECRET.TXT")) << "secret";
  fs::create_directory(outside.file("LIB"));
  std::ofstream(outside.file("LIB/OUTSIDE.LIB")) << "outside";
  test_support::make_sample_cd(hostile.file("cd"));
  const std::string source = hostile.file("cd/WORKSHOP/VORKA/");
  // A file that is a link out of the tree, and device names as files.
  fs::create_symlink(outside.file("SECRET.TXT"), source + "DOS/BIN/SECRET.TXT");
  for (const char* device : {"NUL", "CON", "AUX.TXT", "PRN"})
    std::ofstream(source + "DOS/BIN/" + device) << "device";
  fs::create_directory(source + "DOS/BIN/CON.DIR");
  const std::string outside_before = tree_digest(outside.path());
  const std::string cd_before = tree_digest(hostile.file("cd"));

  auto pc = machine(complete_run_keys, "", hostile.file("cd"));
  EXPECT_EQ(pc->run_program(), 0);
  pc.reset();
  EXPECT_EQ(tree_digest(hostile.file("cd")), cd_before);
  const std::vector<std::string> tree = test_support::mtools_tree(images[0]);
  for (const char* absent : {"::/DOS/BIN/SECRET.TXT", "::/DOS/BIN/NUL", "::/DOS/BIN/CON",
                             "::/DOS/BIN/AUX.TXT", "::/DOS/BIN/PRN"})
    EXPECT_EQ(std::find(tree.begin(), tree.end(), absent), tree.end()) << absent;
  // A file named as a device is copied under a generated name, never taken for the device.
  const std::vector<std::string> renamed = {"::/DOS/BIN/AUX~1.TXT", "::/DOS/BIN/CON~1",
                                            "::/DOS/BIN/NUL~1", "::/DOS/BIN/PRN~1"};
  EXPECT_EQ(test_support::files_unlike_cd(images[0], hostile.file("cd")), renamed);
  for (const std::string& path : renamed)
    EXPECT_EQ(test_support::mtools_read(images[0], path), "device") << path;

  // A plan directory that is a link out of the tree is not there at all.
  fs::remove_all(source + "VELKORA/LIB");
  fs::create_directory_symlink(outside.file("LIB"), source + "VELKORA/LIB");
  blank_images();
  const std::string linked_cd_before = tree_digest(hostile.file("cd"));
  pc = machine("da x", "", hostile.file("cd"));
  EXPECT_EQ(pc->run_program(), 1);
  pc.reset();
  for (const std::string& path : test_support::mtools_tree(images[0]))
    EXPECT_EQ(path.find("OUTSIDE"), std::string::npos) << path;

  EXPECT_EQ(tree_digest(outside.path()), outside_before);
  EXPECT_EQ(tree_digest(hostile.file("cd")), linked_cd_before);
  // ">NUL" never made a file, on the CD, the diskettes or the host.
  EXPECT_FALSE(fs::exists("NUL"));
  EXPECT_FALSE(fs::exists(hostile.file("cd/WORKSHOP/VORKA/NUL.")));
}

TEST_F(FaultsTest, HostileIsoImage) {
  TempDir tree;
  test_support::make_sample_cd(tree.file("cd"));
  const std::string source = tree.file("cd/WORKSHOP/VORKA/");
  std::ofstream(source + "DOS/BIN/a b c") << "space";
  std::ofstream(source + "DOS/BIN/...") << "dots";
  std::ofstream(source + "DOS/BIN/CON") << "device";
  std::ofstream(source + "DOS/BIN/VERYLONGNAME.EXTENSION") << "long";
  const std::string iso = tree.file("hostile.iso");
  ASSERT_EQ(
      test_support::run_command("xorriso -as mkisofs -quiet -R -J -iso-level 2 -o " +
                                shell_quote(iso) + " " + shell_quote(tree.file("cd")) + " 2>&1")
          .exit_status,
      0);
  auto pc = machine(complete_run_keys, "", iso);
  const int status = pc->run_program();
  EXPECT_TRUE(status == 0 || status == 1) << status;
  pc.reset();
  // Whatever the image's own names are, only 8.3 names reach the diskette,
  // never a device's, and the long host name not at all.
  for (const std::string& image : images) {
    EXPECT_EQ(test_support::fsck_findings(image), "");
    for (const std::string& path : test_support::mtools_tree(image)) {
      const std::string name =
          fs::path(path.back() == '/' ? path.substr(0, path.size() - 1) : path).filename();
      EXPECT_EQ(host::canonical_name(name), name) << path;
      EXPECT_EQ(host::device_named(name), host::Device::none) << path;
      EXPECT_EQ(path.find("VERYLONG"), std::string::npos) << path;
    }
  }
}

// A damaged CD fails as one does in DOS: a critical error when the damaged
// part is read, and after Fail the failure stop, never a complete build with
// files missing.
TEST_F(FaultsTest, DamagedIsoRecordsStopTheBuildAtACriticalError) {
  using test_support::IsoBytes;
  const std::string good = read_host_file(test_support::shared_sample_cd().iso);
  const std::initializer_list<std::string_view> file = {"WORKSHOP", "VORKA", "VELKORA", "ETC",
                                                        "ETC.TXT;1"};
  const std::initializer_list<std::string_view> directory = {"WORKSHOP", "VORKA", "VELKORA", "ETC",
                                                             "NET"};
  struct Case {
    const char* name;
    std::function<void(IsoBytes&)> damage;
  } cases[] = {
      {"file extent beyond the image",
       [&](IsoBytes& iso) { iso.put32(iso.record(file) + IsoBytes::extent, 0x00ffffff); }},
      {"directory extent beyond the image",
       [&](IsoBytes& iso) { iso.put32(iso.record(directory) + IsoBytes::extent, 0x00ffffff); }},
      {"file in several extents",
       [&](IsoBytes& iso) { iso.bytes()[iso.record(file) + IsoBytes::flags] |= char(0x80); }},
      {"interleaved file",
       [&](IsoBytes& iso) { iso.bytes()[iso.record(file) + IsoBytes::unit_size] = 2; }},
      {"name of no characters",
       [&](IsoBytes& iso) { iso.bytes()[iso.record(file) + IsoBytes::name_length] = 0; }},
      {"name with dots", [&](IsoBytes& iso) { iso.put_name(iso.record(file), "ETC..TX;1"); }},
      {"name with a slash", [&](IsoBytes& iso) { iso.put_name(iso.record(file), "ETC/TXT;1"); }},
      {"name with a backslash",
       [&](IsoBytes& iso) { iso.put_name(iso.record(file), "E\\C.TXT;1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IsoBytes iso(good);
    c.damage(iso);
    const std::string damaged = work.file("damaged.iso");
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << iso.bytes();
    blank_images();
    auto pc = machine("da fx", "", damaged);
    EXPECT_EQ(pc->run_program(), 1);
    const std::string screen = screen_text(*pc);
    EXPECT_NE(screen.find("Sector not found reading drive D"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Abort, Retry, Fail?f"), std::string::npos) << screen;
    EXPECT_EQ(pc->output().substr(0, 6), "ERROR\n");
    pc.reset();
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    expect_only_intact_files(images[0]);
  }
}

TEST(TruncatedIso, IsRefusedAtStartWithExitStatusTwo) {
  TempDir work;
  const std::string whole = read_host_file(test_support::shared_sample_cd().iso);
  const std::string cut = work.file("cut.iso");
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
  ASSERT_TRUE(test_support::make_fat_image(work.file("A.img"), 1440));
  const std::string blank = read_host_file(work.file("A.img"));
  const test_support::CommandResult run = test_support::run_command(
      shell_quote(VORKA_BUILDER_EXE) + " --cdrom D=" + shell_quote(cut) +
      " --floppy A=" + shell_quote(work.file("A.img")) + " </dev/null 2>&1");
  EXPECT_EQ(run.exit_status, host::exit_bad_options);
  EXPECT_NE(run.output.find("truncated"), std::string::npos) << run.output;
  EXPECT_EQ(read_host_file(work.file("A.img")), blank);
}

TEST_F(FaultsTest, CopyingStreamsThroughAFixedBuffer) {
  TempDir big, target;
  {
    std::ofstream out(big.file("BIG.BIN"), std::ios::binary);
    const std::string block(1 << 20, 'b');
    for (int i = 0; i < 96; ++i) out << block;
  }
  auto pc = std::make_unique<TestMachine>(
      std::vector<std::string>{"--cdrom", "D=" + big.path(), "--drive", "C=" + target.path()});
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(run_command("copy D:\\BIG.BIN C:\\ /v >NUL"), 0);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(fs::file_size(target.file("BIG.BIN")), 96u << 20);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);  // KB: far below the file's 96 MB
}

}  // namespace
