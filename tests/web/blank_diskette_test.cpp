/*
 * Builds blank FAT12 images and judges them from two sides: with outside tools, and by mounting
 * them through the host's own floppy code. Both sides work on the same image file in a temporary
 * directory, so a file created through the host volume must afterwards satisfy the tools as well.
 * Sizes without a standard format must give an empty image.
 */
#include "platform/host/web/blank_diskette.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/host/media/fat12_volume.h"
#include "support/fat_image_tools.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// The stream is a temporary that is destroyed at the end of the statement, so the file is flushed
// and closed before another program opens it.
void write_image(const std::string& path, const std::vector<uint8_t>& image) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

TEST(BlankDiskette, EveryStandardSizeIsTheFileSystemDosFormatsIt) {
  for (uint32_t kb : {160u, 180u, 320u, 360u, 720u, 1200u, 1440u, 2880u}) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    TempDir work;
    const std::string ours = work.file("blank.img");
    const std::vector<uint8_t> image = host::blank_diskette(kb, "vorka1", 0x12345678);
    ASSERT_EQ(image.size(), kb * 1024);
    write_image(ours, image);
    EXPECT_EQ(test_support::fsck_findings(ours), "");
    EXPECT_EQ(test_support::mtools_tree(ours), std::vector<std::string>{});

    // As much room as on a diskette mkfs.fat lays out the way DOS does.
    const std::string theirs = work.file("mkfs.img");
    ASSERT_TRUE(test_support::make_fat_image(theirs, kb));
    EXPECT_EQ(test_support::mtools_free_bytes(ours), test_support::mtools_free_bytes(theirs));
    // The label was passed in lower case, so this also requires it to be stored in capitals.
    EXPECT_NE(test_support::run_command("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + ours + " ::")
                  .output.find("VORKA1"),
              std::string::npos);

    // The hosted PC takes it as a diskette and writes to it.
    std::string error;
    std::unique_ptr<host::FloppyImage> floppy = host::FloppyImage::open(ours, false, &error);
    ASSERT_TRUE(floppy) << error;
    host::FsError mount_error = host::FsError::none;
    std::unique_ptr<host::Volume> volume = host::mount_fat12(*floppy, &mount_error);
    ASSERT_TRUE(volume) << host::describe(mount_error);
    std::unique_ptr<host::FileWriter> writer;
    // With 512-byte sectors, 3000 bytes are five full sectors and 440 bytes, so a partly filled
    // last sector is covered too.
    const std::vector<uint8_t> data(3000, 0x5A);
    ASSERT_EQ(volume->create_file({"README.TXT"}, data.size(), {}, &writer), host::FsError::none);
    ASSERT_EQ(writer->write(data), host::FsError::none);
    ASSERT_EQ(writer->commit(), host::FsError::none);
    // Released in reverse order of creation, writer before volume before floppy, and all before
    // the outside tools read the file again.
    writer.reset();
    volume.reset();
    floppy.reset();
    EXPECT_EQ(test_support::fsck_findings(ours), "");
    EXPECT_EQ(test_support::mtools_read(ours, "::/README.TXT"), std::string(3000, 0x5A));
  }
}

TEST(BlankDiskette, NoImageForOtherSizes) {
  for (uint32_t kb : {0u, 100u, 1400u, 1474u, 5760u}) EXPECT_TRUE(host::blank_diskette(kb, "X", 1).empty()) << kb;
}

}  // namespace
