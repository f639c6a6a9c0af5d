// A folder standing in for a diskette fills up as a 1.44 MB diskette does.
#include "platform/host/media/folder_diskette.h"

#include <gtest/gtest.h>

#include "platform/host/media/host_directory_volume.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace {

using host::FsError;
using media_fixtures::dos_path;

FsError write_file(host::Volume& volume, const std::string& path, size_t bytes) {
  std::unique_ptr<host::FileWriter> writer;
  FsError error = volume.create_file(dos_path(path), bytes, {}, &writer);
  if (error != FsError::none) return error;
  if ((error = writer->write(std::vector<uint8_t>(bytes, 'x'))) != FsError::none) return error;
  return writer->commit();
}

uint64_t free_bytes(host::Volume& volume) {
  uint64_t bytes = 0;
  EXPECT_EQ(volume.free_bytes(&bytes), FsError::none);
  return bytes;
}

std::unique_ptr<host::Volume> diskette_in(const test_support::TempDir& dir) {
  std::string error;
  return host::folder_diskette(host::open_host_directory(dir.path(), true, &error));
}

TEST(FolderDiskette, HoldsWhatA144MbDisketteHolds) {
  test_support::TempDir dir;
  std::unique_ptr<host::Volume> volume = diskette_in(dir);
  EXPECT_EQ(free_bytes(*volume), 2847u * 512);
  // 100,000 bytes take 196 sectors: 14 such files fit in 2,847, a 15th does not.
  for (int n = 1; n <= 14; ++n)
    ASSERT_EQ(write_file(*volume, "F" + std::to_string(n), 100000), FsError::none) << n;
  EXPECT_EQ(free_bytes(*volume), (2847u - 14 * 196) * 512);
  EXPECT_EQ(write_file(*volume, "F15", 100000), FsError::disk_full);
  EXPECT_EQ(write_file(*volume, "F1", 100000),
            FsError::disk_full);  // the old one stays until the new commits
  EXPECT_EQ(volume->make_directory(dos_path("DIR"), {}), FsError::none);
  EXPECT_EQ(free_bytes(*volume), (2847u - 14 * 196 - 1) * 512);
  EXPECT_FALSE(media_fixtures::host_names(dir.path()).count("F15"));
}

TEST(FolderDiskette, RootHoldsWhatA144MbDisketteRootHolds) {
  test_support::TempDir dir;
  std::unique_ptr<host::Volume> volume = diskette_in(dir);
  for (int n = 1; n <= 224; ++n)
    ASSERT_EQ(write_file(*volume, "F" + std::to_string(n), 0), FsError::none) << n;
  EXPECT_EQ(write_file(*volume, "F225", 0), FsError::directory_full);
  EXPECT_EQ(volume->make_directory(dos_path("DIR"), {}), FsError::directory_full);
  EXPECT_EQ(write_file(*volume, "F1", 10), FsError::none);  // a replaced entry takes no new one
}

// The count is kept with the volume's own writes and taken afresh once the
// machine regains control, when another program may have filled the folder.
TEST(FolderDiskette, CountsWhatAnotherProgramWroteOnceTheMachineRegainsControl) {
  test_support::TempDir dir;
  std::unique_ptr<host::Volume> volume = diskette_in(dir);
  for (int n = 1; n <= 13; ++n)
    ASSERT_EQ(write_file(*volume, "F" + std::to_string(n), 100000), FsError::none) << n;
  EXPECT_EQ(free_bytes(*volume), (2847u - 13 * 196) * 512);
  media_fixtures::write_host_file(dir.file("OTHER"), std::string(100000, 'o'));
  volume->drop_cache();
  EXPECT_EQ(free_bytes(*volume), (2847u - 14 * 196) * 512);
  EXPECT_EQ(write_file(*volume, "F14", 100000), FsError::disk_full);
}

}  // namespace
