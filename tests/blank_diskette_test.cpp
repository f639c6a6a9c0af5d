// Blank diskette images as the machine makes them for "FILE:new".
#include "platform/host/media/blank_diskette.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/media/medium_check.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Checks create_blank_diskette through both outside tools and the host's own medium checks. Each
// accepted size is made beside a peer image of the same size from make_fat_image, and the two must
// offer equal free space. The other test covers refusals, which must leave the host's files as
// they were.
TEST(BlankDiskette, EverySizeIsLaidOutAsDosFormatsIt) {
  TempDir dir;
  for (uint32_t kb : {180u, 360u, 720u, 1200u, 1440u, 2880u}) {
    SCOPED_TRACE(kb);
    const std::string made = dir.file("made" + std::to_string(kb) + ".img");
    const std::string peer = dir.file("peer" + std::to_string(kb) + ".img");
    std::string error;
    ASSERT_TRUE(host::create_blank_diskette(made, kb, &error)) << error;
    ASSERT_TRUE(test_support::make_fat_image(peer, kb));
    // The size is in units of 1024 bytes: 1440 gives 1474560.
    EXPECT_EQ(std::filesystem::file_size(made), uint64_t{kb} * 1024);
    EXPECT_EQ(test_support::fsck_findings(made), "");
    EXPECT_EQ(test_support::mtools_tree(made), std::vector<std::string>{});
    EXPECT_EQ(test_support::mtools_free_bytes(made), test_support::mtools_free_bytes(peer));
    std::unique_ptr<host::FloppyImage> image = host::FloppyImage::open(made, true, &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(host::diskette_problem(*image), "");
    EXPECT_TRUE(host::is_blank_diskette(*image));
  }
}

TEST(BlankDiskette, NeverWritesOverAFileAndMakesOnlyTheSizesThatWork) {
  TempDir dir;
  const std::string kept = dir.file("kept.img");
  media_fixtures::write_host_file(kept, "precious");
  std::string error;
  EXPECT_FALSE(host::create_blank_diskette(kept, 1440, &error));
  // The message has to name the file that stood in the way.
  EXPECT_NE(error.find(kept), std::string::npos) << error;
  EXPECT_EQ(media_fixtures::read_host_file(kept), "precious");
  for (uint32_t kb : {160u, 320u, 1000u}) {
    EXPECT_FALSE(host::create_blank_diskette(dir.file("other.img"), kb, &error)) << kb;
    // The refused sizes share one file name, so this check also keeps a leftover from making the
    // next size fail for the wrong reason.
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.img"))) << kb;
  }
}

}  // namespace
