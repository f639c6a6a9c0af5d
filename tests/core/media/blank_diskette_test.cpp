// Blank diskette images as the machine makes them for "FILE:new" and the page
// makes them for its diskette drive.
#include "platform/host/media/blank_diskette.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/media/fat12_volume.h"
#include "platform/host/media/medium_check.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Each size is made three ways: as a file, as bytes in memory with a label, and by the test tools
// as a peer to measure against. The first two must pass the same checks while blank and again
// after a file is written.
TEST(BlankDiskette, EverySizeIsLaidOutAsDosFormatsIt) {
  TempDir dir;
  for (uint32_t kb : {180u, 360u, 720u, 1200u, 1440u, 2880u}) {
    SCOPED_TRACE(kb);
    const std::string made = dir.file("made" + std::to_string(kb) + ".img");
    const std::string labelled = dir.file("labelled" + std::to_string(kb) + ".img");
    const std::string peer = dir.file("peer" + std::to_string(kb) + ".img");
    std::string error;
    ASSERT_TRUE(host::create_blank_diskette(made, kb, &error)) << error;
    const std::vector<uint8_t> image = host::blank_diskette(kb, "vorka1", 0x12345678);
    // KB here are 1024 bytes: 1440 gives 1,474,560.
    ASSERT_EQ(image.size(), kb * 1024);
    media_fixtures::write_host_file(labelled, std::string(image.begin(), image.end()));
    ASSERT_TRUE(test_support::make_fat_image(peer, kb));
    EXPECT_EQ(std::filesystem::file_size(made), uint64_t{kb} * 1024);
    // The label was given as "vorka1" and must be stored in capitals. MTOOLS_SKIP_CHECK keeps
    // mtools from turning an image away over its own consistency checks.
    EXPECT_NE(test_support::run_command("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + labelled + " ::")
                  .output.find("VORKA1"),
              std::string::npos);

    for (const std::string& blank : {made, labelled}) {
      SCOPED_TRACE(blank);
      EXPECT_EQ(test_support::fsck_findings(blank), "");
      EXPECT_EQ(test_support::mtools_tree(blank), std::vector<std::string>{});
      // Equal free space means the tables and the root directory take up as much as on the peer.
      EXPECT_EQ(test_support::mtools_free_bytes(blank), test_support::mtools_free_bytes(peer));
      std::unique_ptr<host::FloppyImage> floppy = host::FloppyImage::open(blank, false, &error);
      ASSERT_NE(floppy, nullptr) << error;
      host::Fat12Findings findings;
      EXPECT_EQ(host::diskette_problem(*floppy, &findings), "");
      EXPECT_EQ(findings.lost_clusters, 0u);
      EXPECT_TRUE(host::is_blank_diskette(*floppy));

      // The hosted PC takes it as a diskette and writes to it.
      host::FsError mount_error = host::FsError::none;
      std::unique_ptr<host::Volume> volume = host::mount_fat12(*floppy, &mount_error);
      ASSERT_TRUE(volume) << host::describe(mount_error);
      std::unique_ptr<host::FileWriter> writer;
      // 3000 is no multiple of 512, so the last sector is only partly used; reading back exactly
      // 3000 bytes shows that the file's length was recorded too.
      const std::vector<uint8_t> data(3000, 0x5A);
      ASSERT_EQ(volume->create_file({"README.TXT"}, data.size(), {}, &writer), host::FsError::none);
      // The order matters: the data is written, commit completes the file, and flush then passes
      // the volume's changes on to the medium.
      ASSERT_EQ(writer->write(data), host::FsError::none);
      ASSERT_EQ(writer->commit(), host::FsError::none);
      ASSERT_EQ(volume->flush(), host::FsError::none);
      // Released in the reverse order of their making, since the volume was mounted on *floppy and
      // the writer came from the volume. The image is then closed before the host's tools read it.
      writer.reset();
      volume.reset();
      floppy.reset();
      EXPECT_EQ(test_support::fsck_findings(blank), "");
      EXPECT_EQ(test_support::mtools_read(blank, "::/README.TXT"), std::string(3000, 0x5A));
    }
  }
}

TEST(BlankDiskette, NeverWritesOverAFileAndMakesOnlyTheSizesThatWork) {
  TempDir dir;
  const std::string kept = dir.file("kept.img");
  media_fixtures::write_host_file(kept, "precious");
  std::string error;
  EXPECT_FALSE(host::create_blank_diskette(kept, 1440, &error));
  // The message has to name the file, so that a user who lists several images knows which one was
  // refused.
  EXPECT_NE(error.find(kept), std::string::npos) << error;
  EXPECT_EQ(media_fixtures::read_host_file(kept), "precious");
  // 160 and 320 KB have 8 sectors a track, which the diskette test never passes.
  for (uint32_t kb : {0u, 100u, 160u, 320u, 1000u, 1400u, 1474u, 5760u}) {
    SCOPED_TRACE(kb);
    EXPECT_FALSE(host::create_blank_diskette(dir.file("other.img"), kb, &error));
    // A refused size must not leave an empty or partial file behind. The next round relies on this
    // too, as it uses the same name and an existing file would be refused for another reason.
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.img")));
    // The version in memory has no error text: an empty result is its refusal.
    EXPECT_TRUE(host::blank_diskette(kb, "X", 1).empty());
  }
}

TEST(BlankDiskette, RefusesALinkToAMissingFileSayingSoAndNeverFollowsIt) {
  TempDir dir;
  // Three ways to point nowhere: a missing file beside the link, one in a missing folder, and an
  // absolute path.
  for (const std::string target :
       {"missing.img", "gone/missing.img", "/nonexistent-folder/missing.img"}) {
    SCOPED_TRACE(target);
    const std::string link = dir.file("link.img");
    // Removes the previous round's link itself, not its target; create_symlink throws if the name
    // is taken.
    std::filesystem::remove(link);
    // A relative target is resolved from the link's own folder, so "missing.img" would be created
    // inside dir, where the last check of this loop looks for it.
    std::filesystem::create_symlink(target, link);
    std::string error;
    EXPECT_FALSE(host::create_blank_diskette(link, 1440, &error));
    // The target appears as the link stores it, not resolved to a full path.
    EXPECT_EQ(error, link + ": cannot create: it is a symbolic link to " + target +
                         ", which does not exist");
    // is_symlink looks at the link itself while exists follows it: together they say that the link
    // was left in place and its target was not created.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(link));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.img")));
  }
  // A link to a file that exists is refused as the file is: it exists.
  const std::string kept = dir.file("kept.img");
  media_fixtures::write_host_file(kept, "precious");
  const std::string link = dir.file("to-kept.img");
  std::filesystem::create_symlink(kept, link);
  std::string error;
  EXPECT_FALSE(host::create_blank_diskette(link, 1440, &error));
  // Here the reason is the system's own text for EEXIST, without a word about the link, unlike the
  // message for a link to nothing.
  EXPECT_EQ(error, link + ": cannot create: " + std::strerror(EEXIST));
  // Read through the target's own name, to show that nothing was written through the link.
  EXPECT_EQ(media_fixtures::read_host_file(kept), "precious");
}

}  // namespace
