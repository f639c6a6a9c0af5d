// COPY onto a host folder: every file durable before it takes its name, its
// directory flushed after, and the same host calls for each file however
// many one command copies.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>

#include "platform/drives.h"
#include "platform/host/media/folder_diskette.h"
#include "platform/host/media/host_directory_volume.h"
#include "platform/interpreter.h"
#include "support/kill_before_write.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using host::FsError;
using media_fixtures::read_host_file;
using media_fixtures::write_host_file;

// What the trees of a test did, in order: "create T", "finish T", "sync",
// "rename T F", "remove T", "sync_entries" (T and F are names with their
// directory), and how many calls of any kind they had.
struct TreeLog {
  std::vector<std::string> events;
  int calls = 0;
  int failing_syncs = 0;  // the next syncs that fail, as on a medium gone bad
  std::string garbled;    // a file of the diskette's tree read back with a byte wrong
};

// The home's tree, each call counted and those that make a file durable and
// visible recorded.
class RecordingTree final : public host::FileTree {
 public:
  // `garbles`: reads of the file the log names as garbled come back wrong.
  RecordingTree(std::unique_ptr<host::FileTree> tree, TreeLog& log, bool garbles)
      : tree_(std::move(tree)), log_(log), garbles_(garbles) {}

  std::unique_ptr<host::TreeDirectory> open_root() override {
    ++log_.calls;
    std::unique_ptr<host::TreeDirectory> root = tree_->open_root();
    return root ? std::make_unique<Directory>(std::move(root), "", log_, garbles_) : nullptr;
  }
  long process_id() const override { return tree_->process_id(); }
  bool process_ended(long id) const override { return tree_->process_ended(id); }

 private:
  class Reader final : public host::FileReader {
   public:
    Reader(std::unique_ptr<host::FileReader> reader, TreeLog& log, bool garbled)
        : reader_(std::move(reader)), log_(log), garbled_(garbled) {}
    uint64_t size() const override { return reader_->size(); }
    FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
      ++log_.calls;
      const FsError error = reader_->read(offset, buffer, got);
      if (garbled_ && *got > 0) buffer[0] ^= 0xFF;
      return error;
    }

   private:
    std::unique_ptr<host::FileReader> reader_;
    TreeLog& log_;
    bool garbled_;
  };

  class Writer final : public host::TreeFileWriter {
   public:
    Writer(std::unique_ptr<host::TreeFileWriter> writer, std::string path, TreeLog& log)
        : writer_(std::move(writer)), path_(std::move(path)), log_(log) {}
    FsError write(std::span<const uint8_t> data) override {
      ++log_.calls;
      return writer_->write(data);
    }
    FsError finish(std::time_t modified) override {
      ++log_.calls;
      log_.events.push_back("finish " + path_);
      return writer_->finish(modified);
    }

   private:
    std::unique_ptr<host::TreeFileWriter> writer_;
    std::string path_;
    TreeLog& log_;
  };

  class Directory final : public host::TreeDirectory {
   public:
    Directory(std::unique_ptr<host::TreeDirectory> directory, std::string path, TreeLog& log,
              bool garbles)
        : directory_(std::move(directory)), path_(std::move(path)), log_(log), garbles_(garbles) {}

    FsError names(std::vector<std::string>* names) override {
      return counted(directory_->names(names));
    }
    host::TreeStatus status(const std::string& name) override {
      return counted(directory_->status(name));
    }
    host::TreeStatus own_status() override { return counted(directory_->own_status()); }
    FsError open_directory(const std::string& name,
                           std::unique_ptr<host::TreeDirectory>* directory) override {
      const FsError error = counted(directory_->open_directory(name, directory));
      if (error == FsError::none)
        *directory =
            std::make_unique<Directory>(std::move(*directory), inside(name), log_, garbles_);
      return error;
    }
    FsError open_file(const std::string& name, std::unique_ptr<host::FileReader>* reader) override {
      const FsError error = counted(directory_->open_file(name, reader));
      if (error == FsError::none)
        *reader = std::make_unique<Reader>(std::move(*reader), log_,
                                           garbles_ && inside(name) == log_.garbled);
      return error;
    }
    FsError make_directory(const std::string& name, std::time_t modified) override {
      return counted(directory_->make_directory(name, modified));
    }
    FsError create_file(const std::string& name,
                        std::unique_ptr<host::TreeFileWriter>* writer) override {
      log_.events.push_back("create " + inside(name));
      const FsError error = counted(directory_->create_file(name, writer));
      if (error == FsError::none)
        *writer = std::make_unique<Writer>(std::move(*writer), inside(name), log_);
      return error;
    }
    FsError rename(const std::string& from, const std::string& to, bool replace) override {
      log_.events.push_back("rename " + inside(from) + " " + inside(to));
      return counted(directory_->rename(from, to, replace));
    }
    void remove_file(const std::string& name) override {
      ++log_.calls;
      log_.events.push_back("remove " + inside(name));
      directory_->remove_file(name);
    }
    bool available_bytes(uint64_t* bytes) override {
      return counted(directory_->available_bytes(bytes));
    }
    FsError sync() override {
      log_.events.push_back("sync");
      if (log_.failing_syncs > 0 && log_.failing_syncs--) return counted(FsError::write_fault);
      return counted(directory_->sync());
    }
    FsError sync_entries() override {
      log_.events.push_back("sync_entries " + path_);
      return counted(directory_->sync_entries());
    }

   private:
    template <typename Result>
    Result counted(Result result) {
      ++log_.calls;
      return result;
    }
    std::string inside(const std::string& name) const {
      return path_.empty() ? name : path_ + "/" + name;
    }

    std::unique_ptr<host::TreeDirectory> directory_;
    std::string path_;
    TreeLog& log_;
    bool garbles_;
  };

  std::unique_ptr<host::FileTree> tree_;
  TreeLog& log_;
  bool garbles_;
};

std::unique_ptr<host::FileTree> recorded(const std::string& path, TreeLog& log,
                                         bool garbles = false) {
  std::string error;
  std::unique_ptr<host::FileTree> tree = host::open_file_tree(path, &error);
  EXPECT_NE(tree, nullptr) << error;
  return std::make_unique<RecordingTree>(std::move(tree), log, garbles);
}

// A machine with a CD folder of `files` small files in SRC as F: and a folder
// diskette as E:, both over recorded trees.
class FolderWritesTest : public ::testing::Test {
 protected:
  void start(int files) {
    pc.reset();
    std::filesystem::remove_all(cd.file("SRC"));
    std::filesystem::remove_all(diskette.file("SRC"));
    std::filesystem::create_directories(cd.file("SRC"));
    for (int n = 0; n < files; ++n)
      write_host_file(cd.file("SRC/F" + std::to_string(n) + ".TXT"), "file " + std::to_string(n));
    log = TreeLog{};
    pc = std::make_unique<test::TestMachine>();
    host::Dos& dos = pc->machine().dos();
    dos.add_drive(6, std::make_unique<host::Drive>(
                         host::DriveKind::cdrom,
                         host::host_directory_volume(recorded(cd.path(), log), false), "CD"));
    dos.add_drive(5,
                  std::make_unique<host::Drive>(host::DriveKind::hard_disk,
                                                host::folder_diskette(host::host_directory_volume(
                                                    recorded(diskette.path(), log, true), true)),
                                                "diskette"));
    ASSERT_EQ(select_drive(5), 0);
    ASSERT_EQ(make_directory("SRC"), 0);
  }

  test_support::TempDir cd, diskette;
  TreeLog log;
  std::unique_ptr<test::TestMachine> pc;
};

size_t position(const std::vector<std::string>& events, const std::string& event, size_t from = 0) {
  return static_cast<size_t>(
      std::find(events.begin() + static_cast<long>(from), events.end(), event) - events.begin());
}

// Each file is written under a temporary name, synced, then renamed, and its
// directory flushed, all before the command ends: a new file and a file
// replaced alike.
TEST_F(FolderWritesTest, EveryFileIsDurableBeforeItsRenameAndItsDirectoryAfter) {
  constexpr int files = 5;
  start(files);
  for (const char* round : {"new", "replaced"}) {
    SCOPED_TRACE(round);
    log.events.clear();
    ASSERT_EQ(run_command("copy F:\\SRC E:\\SRC /v >NUL"), 0);
    const std::vector<std::string>& events = log.events;
    int renamed = 0;
    for (size_t at = 0; at < events.size(); ++at) {
      if (!events[at].starts_with("rename ")) continue;
      ++renamed;
      const std::string temporary = events[at].substr(7, events[at].find(' ', 7) - 7);
      EXPECT_LT(position(events, "create " + temporary), at) << events[at];
      const size_t finished = position(events, "finish " + temporary);
      EXPECT_LT(finished, at) << events[at];
      EXPECT_LT(position(events, "sync", finished), at)
          << events[at] << ": no sync between its finish and its rename";
      EXPECT_LT(position(events, "sync_entries SRC", at), events.size())
          << events[at] << ": its directory not flushed";
    }
    EXPECT_EQ(renamed, files);
    EXPECT_EQ(std::count(events.begin(), events.end(), "sync"), 1);  // one for the command
    for (int n = 0; n < files; ++n)
      EXPECT_EQ(read_host_file(diskette.file("SRC/F" + std::to_string(n) + ".TXT")),
                "file " + std::to_string(n));
  }
}

// As on a FAT diskette, a file that fails its verify leaves the diskette,
// and the files after it in the command, never verified, with it; those
// before it stay, and the directory is flushed after the removals.
TEST_F(FolderWritesTest, AFileThatFailsItsVerifyLeavesWithTheFilesAfterIt) {
  start(5);
  log.garbled = "SRC/F2.TXT";
  log.events.clear();
  EXPECT_NE(run_command("copy F:\\SRC E:\\SRC /v >NUL"), 0);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(diskette.file("SRC")))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"F0.TXT", "F1.TXT"}));
  EXPECT_EQ(read_host_file(diskette.file("SRC/F1.TXT")), "file 1");
  const std::vector<std::string>& events = log.events;
  const size_t removed = position(events, "remove SRC/F4.TXT");
  ASSERT_LT(removed, events.size());
  EXPECT_LT(position(events, "sync_entries SRC", removed), events.size())
      << "the removals never flushed";
  // DOS sees what the host holds.
  FsError error = FsError::none;
  std::vector<host::DirEntry> listed;
  ASSERT_EQ(pc->machine().dos().drive(5)->volume(&error)->list({"SRC"}, &listed), FsError::none);
  EXPECT_EQ(listed.size(), 2u);
}

// A sync that fails loses the command's files, and the volume never takes
// that for success: neither a Retry nor a later command ends in exit code 0.
TEST_F(FolderWritesTest, AFailedSyncLosesTheFilesAndNothingLaterSucceeds) {
  start(3);
  log.failing_syncs = 1;
  pc->add_keys("rf");
  EXPECT_EQ(run_command("copy F:\\SRC E:\\SRC /v >NUL"), 1);
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += pc->trimmed(row) + "\n";
  EXPECT_NE(screen.find("Write fault error writing drive E\nAbort, Retry, Fail?r\n"),
            std::string::npos)
      << screen;
  EXPECT_TRUE(std::filesystem::is_empty(diskette.file("SRC")));  // no file, no temporary one
  pc->add_keys("f");
  EXPECT_EQ(run_command("copy F:\\SRC\\F0.TXT E:\\ >NUL"), 1);
}

// The calls on both trees grow by the same amount with every file, however
// many the command copies, and that amount is a handful (a dozen: the
// source's status, open and read; the temporary file's creation, write and
// finish, the space left, the verify's open and read, the rename, and a look
// at the directory after each change of it).
TEST_F(FolderWritesTest, HostCallsPerFileAreTheSameHoweverManyFilesACommandCopies) {
  auto calls_for = [this](int files) {
    start(files);
    const int before = log.calls;
    EXPECT_EQ(run_command("copy F:\\SRC E:\\SRC /v >NUL"), 0);
    const int during = log.calls - before;
    EXPECT_EQ(run_command("copy F:\\SRC E:\\SRC /v >NUL"), 0);  // each replaced
    return std::pair{during, log.calls - before - during};
  };
  const auto [new_10, replaced_10] = calls_for(10);
  const auto [new_50, replaced_50] = calls_for(50);
  const auto [new_250, replaced_250] = calls_for(250);
  EXPECT_EQ(new_250 - new_50, 5 * (new_50 - new_10));
  EXPECT_EQ(replaced_250 - replaced_50, 5 * (replaced_50 - replaced_10));
  EXPECT_LE((new_50 - new_10) / 40, 16);
  EXPECT_LE((replaced_50 - replaced_10) / 40, 16);
}

// The home's own tree: one syncfs for the command, a rename for each file, and
// an fsync of each directory changed (SRC, and the root SRC was made in).
TEST_F(FolderWritesTest, TheHomesTreeSyncsOnceForACommandAndFlushesTheDirectory) {
  constexpr int files = 20;
  start(files);
  auto copy = [] { run_command("copy F:\\SRC E:\\SRC /v >NUL"); };
  EXPECT_EQ(test_support::count_system_calls(SYS_syncfs, copy), 1);
  EXPECT_EQ(test_support::count_system_calls(SYS_renameat2, copy) +
                test_support::count_system_calls(SYS_renameat, copy),
            files);
  EXPECT_EQ(test_support::count_system_calls(SYS_fsync, copy), 2);
}

}  // namespace
