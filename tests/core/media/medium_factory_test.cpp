// The one factory of the machine's media: what it opens for each role and
// use from what stands at a path, and what it refuses, with which line.
#include "platform/host/media/medium_factory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/media/blank_diskette.h"
#include "platform/host/media/fat12_volume.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::MediaUse;
using host::MediumRole;

// What the factory gave, as a test can compare it.
struct Outcome {
  bool volume = false;
  bool image = false;
  bool folder = false;
  bool given = false;
  bool given_folder = false;
  bool made = false;
  // The defaulted comparison takes in all six flags, so a row fails on a flag that is set
  // unexpectedly as well as on one that is missing.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this operator through the namespace of Outcome and uses it to name the flags
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{volume " << o.volume << " image " << o.image << " folder " << o.folder
             << " given " << o.given << " given_folder " << o.given_folder << " made " << o.made
             << "}";
}

class MediumFactoryTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the files a test adds or removes are not
  // seen by the next. The image is checked with EXPECT because the ASSERT macros return from the
  // function, which a constructor does not allow.
  MediumFactoryTest() {
    fs::create_directories(dir_.file("folder/SUB"));
    media_fixtures::write_host_file(dir_.file("folder/SUB/FILE.TXT"), "kept");
    media_fixtures::write_host_file(dir_.file("letter.txt"), "not a medium");
    EXPECT_TRUE(test_support::make_fat_image(dir_.file("disk.img"), 1440));
  }

  // An empty name stays empty instead of being joined to the temporary directory.
  std::string path(const std::string& name) const { return name.empty() ? "" : dir_.file(name); }

  test_support::TempDir dir_;
};

// Each row opens one medium and compares the full set of flags. The use matters as much as the
// path: "folder" as a diskette sets `folder` for writing, gives an image for a dry run, and gives
// an image with `given_folder` for a verification.
TEST_F(MediumFactoryTest, EachRoleAndUseOpensWhatStandsAtThePath) {
  struct Case {
    MediumRole role;
    std::string name;
    MediaUse use;
    uint32_t new_kb;
    Outcome outcome;
  } cases[] = {
      {MediumRole::cd, "folder", MediaUse::write, 0, {.volume = true}},
      {MediumRole::hard_disk, "folder", MediaUse::write, 0, {.volume = true}},
      {MediumRole::diskette, "disk.img", MediaUse::write, 0, {.image = true}},
      {MediumRole::diskette, "folder", MediaUse::write, 0, {.folder = true}},
      {MediumRole::diskette, "new.img", MediaUse::write, 720, {.image = true, .made = true}},
      // A dry run's copies in memory, and a verification's blanks beside the media only read.
      {MediumRole::diskette, "disk.img", MediaUse::dry_run, 0, {.image = true}},
      {MediumRole::diskette, "folder", MediaUse::dry_run, 0, {.image = true}},
      {MediumRole::diskette, "new.img", MediaUse::dry_run, 720, {.image = true}},
      {MediumRole::diskette, "disk.img", MediaUse::verify, 0, {.image = true, .given = true}},
      {MediumRole::diskette, "folder", MediaUse::verify, 0, {.image = true, .given_folder = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " as role " + std::to_string(static_cast<int>(c.role)) + ", use " +
                 std::to_string(static_cast<int>(c.use)));
    host::OpenedMedium opened;
    std::string error;
    ASSERT_TRUE(host::open_medium({c.role, path(c.name), false, c.new_kb, c.use}, &opened, &error))
        << error;
    // The pointers are reduced to whether they are set, since their targets differ from run to
    // run. The inner parentheses keep the commas of the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Outcome{opened.volume != nullptr, opened.image != nullptr, opened.folder,
                       opened.given != nullptr, opened.given_folder, opened.made}),
              c.outcome);
    // Made on the host only when the medium is to be written.
    EXPECT_EQ(fs::exists(path("new.img")), c.outcome.made);
    // Only the row that writes a new image gets here: 720 KB must be 737,280 bytes on the host.
    if (opened.made) {
      EXPECT_EQ(fs::file_size(path("new.img")), 720u * 1024);
    }
    // The medium is let go before its file is removed. The removal keeps the rows independent, as
    // a later row expects new.img to be absent; removing a file that is not there does nothing.
    opened = {};
    fs::remove(path("new.img"));
  }
}

// The request names only role and path, so the remaining fields keep their defaults. Looking up a
// directory inside the image shows that the volume can be read, beyond merely having been created.
TEST_F(MediumFactoryTest, ACdImageIsOpenedAsAnIsoVolume) {
  host::OpenedMedium opened;
  std::string error;
  ASSERT_TRUE(
      host::open_medium({MediumRole::cd, test_support::shared_sample_cd().iso}, &opened, &error))
      << error;
  host::DirEntry entry;
  EXPECT_EQ(opened.volume->stat({"WORKSHOP", "VORKA"}, &entry), host::FsError::none);
  EXPECT_TRUE(entry.is_directory);
}

// The in-memory image is mounted as FAT12 and searched for the nested file, which shows that
// subfolders are copied too. `opened` is declared before `volume`, so the image outlives the
// volume mounted on it.
TEST_F(MediumFactoryTest, ADryRunCopiesAFolderOntoADisketteInMemory) {
  host::OpenedMedium opened;
  std::string error;
  ASSERT_TRUE(host::open_medium({MediumRole::diskette, path("folder"), false, 0, MediaUse::dry_run},
                                &opened, &error))
      << error;
  host::FsError mounted = host::FsError::none;
  std::unique_ptr<host::Volume> volume = host::mount_fat12(*opened.image, &mounted);
  ASSERT_NE(volume, nullptr);
  host::DirEntry entry;
  EXPECT_EQ(volume->stat({"SUB", "FILE.TXT"}, &entry), host::FsError::none);
  // The fixture wrote "kept", which is four bytes.
  EXPECT_EQ(entry.size, 4u);
}

TEST_F(MediumFactoryTest, WhatCannotBeUsedIsRefusedNamingThePath) {
  // The file has the exact length of a 1440 KB diskette, 1,474,560 bytes, so its length alone
  // cannot be what tells it from a blank image.
  media_fixtures::write_host_file(dir_.file("written.img"), std::string(1440 * 1024, '\xF6'));
  struct Case {
    MediumRole role;
    std::string name;
    MediaUse use;
    uint32_t new_kb;
    std::string error;  // after the path and ": "
  } cases[] = {
      {MediumRole::cd, "missing", MediaUse::write, 0, "no such file or folder"},
      {MediumRole::cd, "letter.txt", MediaUse::write, 0, "neither a folder nor an ISO 9660 image"},
      {MediumRole::hard_disk, "letter.txt", MediaUse::write, 0, "not a folder"},
      {MediumRole::diskette, "missing.img", MediaUse::write, 0,
       "No such file or directory (give FILE:new to create it)"},
      {MediumRole::diskette, "missing.img", MediaUse::verify, 1440,
       "no such file to verify (\":new\" makes one)"},
      {MediumRole::diskette, "folder", MediaUse::write, 1440,
       "a folder; \":new\" makes diskette image files"},
      {MediumRole::diskette, "written.img", MediaUse::write, 1440,
       "exists and is not a blank diskette image; \":new\" never writes over a file (delete it, or give it "
       "without \":new\")"},
      {MediumRole::diskette, "missing.img", MediaUse::dry_run, 100,
       "cannot make a diskette of 100 KB; the sizes are " + host::diskette_sizes_text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::OpenedMedium opened;
    std::string error;
    EXPECT_FALSE(
        host::open_medium({c.role, path(c.name), false, c.new_kb, c.use}, &opened, &error));
    // The whole message is compared, so a change of wording in the factory must be made here too.
    // For "letter.txt" as a hard disk it is the full path followed by ": not a folder".
    EXPECT_EQ(error, path(c.name) + ": " + c.error);
    // A refusal must leave nothing behind, even in the rows that ask for a new diskette at this
    // path.
    EXPECT_FALSE(fs::exists(path("missing.img")));
  }
  // ":new" never touches a file that is there.
  EXPECT_EQ(fs::file_size(path("written.img")), 1440u * 1024);
}

TEST_F(MediumFactoryTest, AMediumIsKnownByItsIdentityUnderAnyName) {
  // The link has another path but leads to the same file, so a key built from the path text alone
  // would fail the comparison below.
  fs::create_symlink(path("disk.img"), path("link.img"));
  const auto key = [this](const std::string& name, uint32_t new_kb = 0,
                          MediaUse use = MediaUse::write) {
    return host::medium_key({MediumRole::diskette, path(name), false, new_kb, use});
  };
  EXPECT_FALSE(key("disk.img").empty());
  EXPECT_EQ(key("disk.img"), key("link.img"));
  // The same file again, this time spelled with a redundant "/./" in its path.
  EXPECT_EQ(key("disk.img"), host::medium_key({MediumRole::diskette, dir_.path() + "/./disk.img"}));
  EXPECT_NE(key("disk.img"), key("folder"));
  // Nothing there yet: nothing to tell it by, but for a dry run's diskette
  // made in memory, its path.
  EXPECT_EQ(key("new.img", 1440), "");
  EXPECT_EQ(key("new.img", 1440, MediaUse::dry_run), "new " + path("new.img"));
}

}  // namespace
