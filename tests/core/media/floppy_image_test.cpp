/*
 * Exercises host::FloppyImage from two sides. The earlier tests open real files in a temporary
 * directory and check sizes, sector transfers, write protection and locking against the host file
 * system. The later ones put the image over a MemoryMedium, whose shared log shows exactly which
 * calls reached the medium and which were refused before it.
 */
#include "platform/host/media/floppy_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/host/media/blank_diskette.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using host::FloppyImage;
using host::FsError;
using media_fixtures::read_host_file;
using test_support::TempDir;

// Closing the stream leaves an empty file, and resize_file extends it with zero bytes, so a fresh
// image reads as all zeros.
std::string make_file(const TempDir& dir, const std::string& name, uint64_t bytes) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, bytes);
  return path;
}

// Sizes that match no diskette must give a geometry of zeros, including ones a single byte or
// sector away from a valid size.
TEST(FloppyGeometry, OnlyStandardDisketteSizes) {
  struct Case {
    uint64_t bytes;
    uint16_t cylinders, heads, sectors_per_track;
  } cases[] = {
      {160 * 1024, 40, 1, 8},       {180 * 1024, 40, 1, 9},     {320 * 1024, 40, 2, 8},
      {360 * 1024, 40, 2, 9},       {720 * 1024, 80, 2, 9},     {1200 * 1024, 80, 2, 15},
      {1440 * 1024, 80, 2, 18},     {2880 * 1024, 80, 2, 36},   {0, 0, 0, 0},
      {1440 * 1024 + 512, 0, 0, 0}, {1440 * 1024 - 1, 0, 0, 0}, {1024 * 1024, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const host::FloppyGeometry geometry = host::geometry_for_size(c.bytes);
    EXPECT_EQ(geometry.cylinders, c.cylinders) << c.bytes;
    EXPECT_EQ(geometry.heads, c.heads) << c.bytes;
    EXPECT_EQ(geometry.sectors_per_track, c.sectors_per_track) << c.bytes;
    // The product must lead back to the size: 80 cylinders, 2 heads and 18 sectors make 2880
    // sectors, or 1,474,560 bytes. Refused sizes have no sectors to multiply.
    if (c.cylinders != 0) {
      EXPECT_EQ(uint64_t{geometry.total_sectors()} * 512, c.bytes);
    }
  }
}

TEST(FloppyImage, RefusesWhatIsNoDisketteWithOneLineNamingIt) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  // Each path fails for a different reason: no such file, a directory, a size that is not whole
  // sectors, one sector too many, and a device instead of a regular file.
  const std::string paths[] = {
      dir.file("missing.img"),
      dir.file("folder"),
      make_file(dir, "odd.img", 1000),
      make_file(dir, "big.img", 1440 * 1024 + 512),
      "/dev/null",
  };
  for (const std::string& path : paths) {
    // Declared inside the loop so that a message left by the previous path cannot satisfy the
    // checks.
    std::string error;
    EXPECT_EQ(FloppyImage::open(path, false, &error), nullptr) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(FloppyImage, TransfersWholeSectorsWithinTheMedium) {
  TempDir dir;
  const std::string path = make_file(dir, "disk.img", 720 * 1024);
  std::string error;
  auto image = FloppyImage::open(path, false, &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_FALSE(image->write_protected());
  EXPECT_EQ(image->geometry().total_sectors(), 1440u);

  uint8_t written[2 * 512];
  // Neighbouring bytes differ, so a transfer shifted by one byte would not compare equal.
  for (size_t i = 0; i < sizeof written; ++i) written[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(image->write_sectors(1438, 2, written), FsError::none);
  // Sectors 1438 and 1439 are the last two, and substr runs to the end of the file, so this also
  // fails if the write made the file longer.
  EXPECT_EQ(read_host_file(path).substr(1438 * 512),
            std::string(written, written + sizeof written));
  uint8_t read[2 * 512] = {};
  ASSERT_EQ(image->read_sectors(1438, 2, read), FsError::none);
  EXPECT_EQ(std::string(read, read + sizeof read), std::string(written, written + sizeof written));

  // Three ways past the end of 1440 sectors: a run that starts inside and ends outside, a start
  // just beyond the last sector, and a start where adding the count in 32 bits would wrap round to
  // 1 and look valid.
  EXPECT_EQ(image->read_sectors(1439, 2, read), FsError::sector_not_found);
  EXPECT_EQ(image->write_sectors(1440, 1, written), FsError::sector_not_found);
  EXPECT_EQ(image->read_sectors(0xFFFFFFFFu, 2, read), FsError::sector_not_found);
  EXPECT_EQ(image->sync(), FsError::none);
}

TEST(FloppyImage, WriteProtectedRefusesWrites) {
  TempDir dir;
  const std::string path = make_file(dir, "disk.img", 360 * 1024);
  std::string error;
  auto image = FloppyImage::open(path, true, &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_TRUE(image->write_protected());
  const uint8_t data[512] = {0xAA};
  EXPECT_EQ(image->write_sectors(0, 1, data), FsError::write_protected);
  // The refused write must leave no trace; the file was all zeros and the data began with 0xAA.
  EXPECT_EQ(read_host_file(path), std::string(360 * 1024, '\0'));
  uint8_t read[512];
  EXPECT_EQ(image->read_sectors(0, 1, read), FsError::none);
}

TEST(FloppyImage, FileWithoutWritePermissionOpensWriteProtected) {
  TempDir dir;
  const std::string path = make_file(dir, "disk.img", 360 * 1024);
  ::chmod(path.c_str(), 0444);
  ::chmod(dir.path().c_str(), 0755);
  // Passes false for write protection, so a protected image can only be the result of the file's
  // mode.
  auto opens_write_protected = [&] {
    std::string error;
    auto image = FloppyImage::open(path, false, &error);
    return image != nullptr && image->write_protected();
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(opens_write_protected());
    return;
  }
  // Root may write anything: try as an ordinary user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it runs neither the TempDir destructor nor the test
  // framework's exit code, which belong to the parent. Mode 0755 on the directory lets the
  // unprivileged user reach the file.
  if (child == 0) ::_exit(::setuid(65534) == 0 && opens_write_protected() ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal counts as a failure too, not just a nonzero exit.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FloppyImage, SecondOpenFailsWhileTheFirstHoldsTheLock) {
  TempDir dir;
  const std::string path = make_file(dir, "disk.img", 1440 * 1024);
  std::string error;
  auto first = FloppyImage::open(path, false, &error);
  ASSERT_NE(first, nullptr) << error;

  // Asking for a write-protected image does not get round the lock: both kinds of open are refused
  // while the first image lives.
  for (bool write_protect : {false, true}) {
    EXPECT_EQ(FloppyImage::open(path, write_protect, &error), nullptr);
    EXPECT_EQ(error, path + " is in use by another program");
  }
  // Another program sees the lock too.
  EXPECT_NE(test_support::run_command("flock -n " + test_support::shell_quote(path) + " true")
                .exit_status,
            0);

  // Destroying the image releases the lock, so the same path opens again.
  first.reset();
  EXPECT_NE(FloppyImage::open(path, false, &error), nullptr) << error;
}

// A medium in memory that records what the image asks of it.
struct MemoryMedium : host::BlockMedium {
  // Held through a shared_ptr because the image takes ownership of the medium, while the test
  // still has to read the calls afterwards.
  struct Log {
    std::vector<std::string> calls;
  };
  MemoryMedium(uint64_t bytes, bool writable, std::shared_ptr<Log> log)
      : bytes(bytes, 0), is_writable(writable), log(std::move(log)) {}

  uint64_t size_bytes() const override { return bytes.size(); }
  // Does no range check of its own: offset and count must already lie within bytes.
  FsError read(uint64_t offset, size_t count, uint8_t* out) const override {
    log->calls.push_back("read " + std::to_string(offset) + " " + std::to_string(count));
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offset), count, out);
    return FsError::none;
  }
  // Data and the zeros after it arrive in one call and are logged as "data+zeros", so a test can
  // tell a padded write from two separate ones.
  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override {
    log->calls.push_back("write " + std::to_string(offset) + " " + std::to_string(data_bytes) +
                         "+" + std::to_string(zero_bytes));
    std::copy_n(data, data_bytes, bytes.begin() + static_cast<ptrdiff_t>(offset));
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(offset + data_bytes), zero_bytes, 0);
    return FsError::none;
  }
  FsError sync() override {
    log->calls.push_back("sync");
    return FsError::none;
  }
  bool writable() const override { return is_writable; }
  // Always succeeds and stays in effect, like a file whose permissions have since been changed.
  bool try_writable() override {
    log->calls.push_back("try_writable");
    return is_writable = true;
  }
  bool take_exclusive(std::string* error) override {
    if (!exclusive) *error = "taken";
    return exclusive;
  }

  std::vector<uint8_t> bytes;
  bool is_writable;
  bool exclusive = true;
  std::shared_ptr<Log> log;
};

TEST(FloppyImageOverAMedium, SectorsReachTheMediumWithinItsBoundsAndSyncsOnlyAfterWrites) {
  // 700 bytes fill one sector and part of a second. Written as three sectors, 1536 bytes, they
  // need 836 zeros, and sector 2 starts at byte 1024.
  const std::vector<uint8_t> data(700, 0xAB);
  // Builds a step to be run later on the image of its case. The buffer has room for two sectors,
  // the largest count used here.
  auto read = [](uint32_t lba, uint32_t count) {
    return [=](FloppyImage& image) {
      uint8_t out[1024];
      return image.read_sectors(lba, count, out);
    };
  };
  // Captures data by reference, which works because it outlives the cases; the other arguments are
  // copied.
  auto write = [&data](uint32_t lba, uint32_t count, size_t bytes) {
    return [&data, lba, count, bytes](FloppyImage& image) {
      return image.write_sectors(lba, count, data.data(), bytes);
    };
  };
  // The calls must match the log exactly, so an empty list states that the medium was not touched
  // at all.
  struct Case {
    const char* name;
    std::function<FsError(FloppyImage&)> step;
    FsError result;
    std::vector<std::string> calls;
  } cases[] = {
      {"a padded run in one write",
       write(2, 3, data.size()),
       FsError::none,
       {"write 1024 700+836"}},
      {"a read", read(2879, 1), FsError::none, {"read 1474048 512"}},
      {"a read past the end", read(2879, 2), FsError::sector_not_found, {}},
      {"a write past the end", write(2880, 1, 512), FsError::sector_not_found, {}},
      {"more zeros than a cluster", write(0, 130, 512), FsError::write_fault, {}},
      {"no sync without a write",
       [](FloppyImage& image) { return image.sync(); },
       FsError::none,
       {}},
      {"one sync after writes",
       [&](FloppyImage& image) {
         // Two writes need one sync between them, and the second sync finds nothing new to flush,
         // so the log holds a single "sync".
         image.write_sectors(0, 1, data.data(), 512);
         image.write_sectors(1, 1, data.data(), 512);
         image.sync();
         return image.sync();
       },
       FsError::none,
       {"write 0 512+0", "write 512 512+0", "sync"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log and medium for each case keep calls and unsynced writes from carrying over.
    auto log = std::make_shared<MemoryMedium::Log>();
    std::string error;
    auto image = FloppyImage::over("a.img", std::make_unique<MemoryMedium>(1474560, true, log),
                                   false, &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(c.step(*image), c.result);
    EXPECT_EQ(log->calls, c.calls);
  }
}

TEST(FloppyImageOverAMedium, WriteProtectionAndRefusals) {
  auto log = std::make_shared<MemoryMedium::Log>();
  std::string error;
  const uint8_t sector[512] = {};
  // Read-only by its file: a retry asks the medium, which may be writable now.
  auto by_file =
      FloppyImage::over("a.img", std::make_unique<MemoryMedium>(368640, false, log), false, &error);
  ASSERT_NE(by_file, nullptr);
  EXPECT_EQ(by_file->write_sectors(0, 1, sector), FsError::write_protected);
  EXPECT_TRUE(by_file->try_writable());
  EXPECT_EQ(by_file->write_sectors(0, 1, sector), FsError::none);
  // The first, refused write does not appear: it was turned away before reaching the medium.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"try_writable", "write 0 512+0"}));
  // Protected by the option: it stays so, and the medium is not asked.
  log->calls.clear();
  auto by_option =
      FloppyImage::over("a.img", std::make_unique<MemoryMedium>(368640, false, log), true, &error);
  ASSERT_NE(by_option, nullptr);
  // The medium would have agreed to become writable, so false here can only come from the option.
  EXPECT_FALSE(by_option->try_writable());
  EXPECT_TRUE(log->calls.empty());

  EXPECT_EQ(
      FloppyImage::over("odd.img", std::make_unique<MemoryMedium>(1000, true, log), false, &error),
      nullptr);
  // The list of sizes is taken from the host code, so the expected text follows it when a size is
  // added.
  EXPECT_EQ(error, "odd.img: 1000 bytes is not a standard diskette size; the sizes accepted are " +
                       host::diskette_sizes_text());
  auto taken = std::make_unique<MemoryMedium>(368640, true, log);
  // Has to be set before the medium is moved into the image. The size is valid, so the refusal
  // comes from the lock alone, and its message is passed on unchanged.
  taken->exclusive = false;
  EXPECT_EQ(FloppyImage::over("a.img", std::move(taken), false, &error), nullptr);
  EXPECT_EQ(error, "taken");
}

}  // namespace
