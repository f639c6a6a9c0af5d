/*
 * Builds small CD images with xorriso from a known host tree, opens them as volumes and compares
 * what they show with what DOS should see. Both the host tree and the expected listing come from
 * cd_contents, so a change there reaches the image and the expectations together. The
 * IsoVolumeTest tests share one image, made once before the first of them and only read
 * afterwards. Tests of damage edit a copy of its bytes and write that copy to a scratch directory
 * of their own. The image-building tests need xorriso on the host.
 */
#include "platform/host/media/iso_volume.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <filesystem>
#include <functional>

#include "support/iso_bytes.h"
#include "support/kill_before_write.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using host::DirEntry;
using host::FsError;
using media_fixtures::dos_path;
using media_fixtures::dos_stamp;
using media_fixtures::read_host_file;
using media_fixtures::read_volume_file;
using media_fixtures::read_volume_tree;
using media_fixtures::utc_time;
using media_fixtures::VolumeTree;
using media_fixtures::write_host_file;
using test_support::IsoBytes;
using test_support::shell_quote;

// The logical block of the images. The volume descriptor is block 16, at byte 32768, so 17 blocks
// hold everything up to and including it.
constexpr size_t block_bytes = 2048;

// The test tree on the host, and what the CD must show of it.
struct CdContents {
  std::map<std::string, std::string> host_files;  // host path -> contents
  // A parent comes before its children, because create_directory makes one level at a time.
  std::vector<std::string> host_directories;
  VolumeTree shown;
};

// The sizes exercise block arithmetic: 300 * 1024 + 17 bytes is 150 full blocks and 17 bytes over,
// and 5000 is two blocks and 904 bytes. The empty file and the empty directory cover extents with
// nothing to show.
CdContents cd_contents() {
  CdContents cd;
  cd.host_directories = {"setup", "setup/disk1", "setup/empty"};
  cd.host_files = {
      {"readme.txt", "Read me first.\r\n"},
      {"empty.dat", ""},
      {"license", "no extension"},
      {"LongFileName.txt", "a long host name"},
      {"setup/big.bin", media_fixtures::patterned_bytes(300 * 1024 + 17, 1)},
      {"setup/disk1/files01.dat", media_fixtures::patterned_bytes(5000, 2)},
  };
  cd.shown.directories = {"SETUP", "SETUP\\DISK1", "SETUP\\EMPTY"};
  cd.shown.files = {
      {"README.TXT", cd.host_files["readme.txt"]},
      {"EMPTY.DAT", ""},
      {"LICENSE", "no extension"},                          // recorded as LICENSE.;1
      {"LONGFILE.TXT", cd.host_files["LongFileName.txt"]},  // the 8.3 name made for the CD
      {"SETUP\\BIG.BIN", cd.host_files["setup/big.bin"]},
      {"SETUP\\DISK1\\FILES01.DAT", cd.host_files["setup/disk1/files01.dat"]},
  };
  return cd;
}

// Builds the test tree under `directory` and an image of it with xorriso.
void make_cd_image(const std::string& directory, const std::string& options,
                   const std::string& image) {
  const CdContents cd = cd_contents();
  // The tree gets a subdirectory of its own, so an image written beside it in the same scratch
  // directory is not drawn into itself.
  const std::string tree = directory + "/tree";
  std::filesystem::create_directory(tree);
  for (const std::string& subdirectory : cd.host_directories)
    std::filesystem::create_directory(tree + "/" + subdirectory);
  for (const auto& [path, contents] : cd.host_files) write_host_file(tree + "/" + path, contents);
  // Known times for the timestamp test: 12:32:10 and 09:00:00 UTC.
  const timespec file_time[2] = {{0, UTIME_OMIT}, {utc_time(1996, 7, 17, 12, 32, 10), 0}};
  // UTIME_OMIT leaves the access time alone. The times are set only after all files are written,
  // since creating an entry in setup would move that directory's modification time again.
  const timespec directory_time[2] = {{0, UTIME_OMIT}, {utc_time(1999, 1, 2, 9, 0, 0), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/readme.txt").c_str(), file_time, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/setup").c_str(), directory_time, 0), 0);

  // The options go in unquoted so that the shell splits "-R -J" into two arguments, while the
  // paths are quoted. Folding stderr into stdout puts xorriso's complaint into the failure message
  // below.
  const test_support::CommandResult made =
      test_support::run_command("xorriso -as mkisofs -quiet " + options + " -o " +
                                shell_quote(image) + " " + shell_quote(tree) + " 2>&1");
  ASSERT_EQ(made.exit_status, 0) << made.output;
}

// Reports a failed open with its error text but still returns the null pointer, as a fatal
// assertion cannot be used in a function that returns a value. Callers therefore assert on the
// result before using it.
std::unique_ptr<host::Volume> open_image(const std::string& path) {
  std::string error;
  std::unique_ptr<host::Volume> volume = host::open_iso_image(path, &error);
  EXPECT_NE(volume, nullptr) << error;
  return volume;
}

// The parameter is the xorriso option string, which decides what names are recorded besides the
// plain ones.
class IsoVolumeReadBack : public ::testing::TestWithParam<const char*> {};

TEST_P(IsoVolumeReadBack, ShowsTheTreeUnderItsPlainIsoNames) {
  test_support::TempDir scratch;
  const std::string image = scratch.file("cd.iso");
  make_cd_image(scratch.path(), GetParam(), image);
  EXPECT_TRUE(host::looks_like_iso_image(image));
  auto volume = open_image(image);
  ASSERT_NE(volume, nullptr);

  EXPECT_EQ(read_volume_tree(*volume), cd_contents().shown);
}

// No extensions, Rock Ridge, Rock Ridge with Joliet, and Joliet alone with its longer names
// allowed.
INSTANTIATE_TEST_SUITE_P(XorrisoOptions, IsoVolumeReadBack,
                         ::testing::Values("", "-R", "-R -J", "-J -joliet-long"));

// Holds one Rock Ridge and Joliet image for the whole suite, so xorriso does not run again for
// each test. Tests must leave the image as it is, or they would affect the others.
class IsoVolumeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new test_support::TempDir;
    image_path_ = scratch_->file("cd.iso");
    make_cd_image(scratch_->path(), "-R -J", image_path_);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, so the
  // directory outlasts each single test.
  static test_support::TempDir* scratch_;
  static std::string image_path_;
};

test_support::TempDir* IsoVolumeTest::scratch_ = nullptr;
std::string IsoVolumeTest::image_path_;

TEST_F(IsoVolumeTest, ListsInDirectoryOrderWithSizes) {
  auto volume = open_image(image_path_);
  ASSERT_NE(volume, nullptr);
  std::vector<DirEntry> entries;
  // An empty path means the root directory.
  ASSERT_EQ(volume->list({}, &entries), FsError::none);
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.DAT", "LICENSE", "LONGFILE.TXT", "README.TXT",
                                             "SETUP"}));
  // Indexes 3 and 4 are README.TXT and SETUP in the order compared above.
  EXPECT_EQ(entries[3].size, cd_contents().host_files["readme.txt"].size());
  EXPECT_FALSE(entries[3].is_directory);
  EXPECT_TRUE(entries[4].is_directory);
  // A directory's size is given as 0, although its ISO record does carry the length of its extent.
  EXPECT_EQ(entries[4].size, 0u);
}

TEST_F(IsoVolumeTest, ReadsAtAnyOffsetAcrossBlocks) {
  auto volume = open_image(image_path_);
  ASSERT_NE(volume, nullptr);
  const std::string big = cd_contents().host_files["setup/big.bin"];
  std::unique_ptr<host::FileReader> reader;
  ASSERT_EQ(volume->open_read(dos_path("SETUP\\BIG.BIN"), &reader), FsError::none);
  ASSERT_EQ(reader->size(), big.size());

  // Starts on, just before and just after a block boundary, deep in the file, exactly one buffer
  // from the end and on the last byte.
  const uint64_t offsets[] = {0,
                              1,
                              block_bytes - 1,
                              block_bytes,
                              block_bytes + 1,
                              100 * block_bytes + 7,
                              big.size() - 3000,
                              big.size() - 1};
  for (uint64_t offset : offsets) {
    std::vector<uint8_t> buffer(3000);
    size_t got = 0;
    ASSERT_EQ(reader->read(offset, buffer, &got), FsError::none) << offset;
    // substr stops at the end of the file, as the read must: from the last byte the expected
    // result is one byte, not 3000.
    const std::string expected = big.substr(offset, buffer.size());
    ASSERT_EQ(got, expected.size()) << offset;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), expected) << offset;
  }
  // Reading at or past the end succeeds with no bytes. The count starts at 99 to show that the
  // reader sets it, and 1 << 40 would turn into offset 0 if it were cut to 32 bits.
  for (uint64_t offset : {uint64_t{big.size()}, uint64_t{big.size()} + 5, uint64_t{1} << 40}) {
    std::vector<uint8_t> buffer(10);
    size_t got = 99;
    EXPECT_EQ(reader->read(offset, buffer, &got), FsError::none);
    EXPECT_EQ(got, 0u) << offset;
  }
}

// A CD never changes: each directory extent is read once, however often it
// is looked in, and a file's range in one read, however many blocks it spans.
TEST_F(IsoVolumeTest, ReadsEachDirectoryOnceAndEachFileInOneRead) {
  // Makes a function that opens the image afresh and walks it the given number of times. With 0
  // walks only the reads of opening remain, which are subtracted from the other counts.
  auto walk = [](int walks) {
    return [walks] {
      std::string error;
      if (std::unique_ptr<host::Volume> volume = host::open_iso_image(image_path_, &error))
        media_fixtures::walk_volume(*volume, walks);
    };
  };
  const CdContents cd = cd_contents();
  const int directories = static_cast<int>(cd.shown.directories.size()) + 1;  // and the root
  int files = 0;
  // Empty files are left out, as they need no read. That leaves five files, so with four
  // directories one walk costs 9 reads and three walks cost 4 + 3 * 5 = 19.
  for (const auto& [name, contents] : cd.shown.files) files += contents.empty() ? 0 : 1;

  const int opening = test_support::count_system_calls(SYS_pread64, walk(0));
  // A negative count is no usable baseline for the subtractions below.
  ASSERT_GE(opening, 0);
  EXPECT_EQ(test_support::count_system_calls(SYS_pread64, walk(1)) - opening, directories + files);
  EXPECT_EQ(test_support::count_system_calls(SYS_pread64, walk(3)) - opening,
            directories + 3 * files);
}

TEST_F(IsoVolumeTest, RefusesEveryWrite) {
  auto volume = open_image(image_path_);
  ASSERT_NE(volume, nullptr);
  media_fixtures::expect_refuses_writes(*volume, "README.TXT");
}

TEST_F(IsoVolumeTest, ReportsWhatIsWrongWithAPath) {
  auto volume = open_image(image_path_);
  ASSERT_NE(volume, nullptr);
  DirEntry entry;
  std::vector<DirEntry> entries;
  std::unique_ptr<host::FileReader> reader;
  // A missing last component is not_found, but a missing directory before it, or a file used as
  // one, is path_not_found.
  EXPECT_EQ(volume->stat({"MISSING.TXT"}, &entry), FsError::not_found);
  EXPECT_EQ(volume->stat(dos_path("NODIR\\X.TXT"), &entry), FsError::path_not_found);
  EXPECT_EQ(volume->stat(dos_path("README.TXT\\X"), &entry), FsError::path_not_found);
  EXPECT_EQ(volume->list({"README.TXT"}, &entries), FsError::not_directory);
  EXPECT_EQ(volume->list({"MISSING"}, &entries), FsError::not_found);
  EXPECT_EQ(volume->open_read({"SETUP"}, &reader), FsError::is_directory);
  EXPECT_EQ(volume->open_read({}, &reader), FsError::is_directory);
  // Lookup is by exact case: the volume holds README.TXT, and the lower-case spelling does not
  // match.
  EXPECT_EQ(volume->open_read({"readme.txt"}, &reader), FsError::not_found);
  ASSERT_EQ(volume->stat({}, &entry), FsError::none);
  EXPECT_EQ(entry.name, "");
  EXPECT_TRUE(entry.is_directory);
  // On the disc even an empty directory holds records for itself and its parent, and neither may
  // be listed.
  ASSERT_EQ(volume->list(dos_path("SETUP\\EMPTY"), &entries), FsError::none);
  EXPECT_TRUE(entries.empty());
}

TEST_F(IsoVolumeTest, TimestampsAreTheRecordingTimeInLocalTime) {
  // Set before the image is opened and kept to the end of the test, so the conversions run in this
  // zone. July is two hours ahead of UTC, 12:32:10 becoming 14:32:10, and January one hour, 09:00
  // becoming 10:00.
  media_fixtures::CentralEuropeanTime zone;
  auto volume = open_image(image_path_);
  ASSERT_NE(volume, nullptr);
  DirEntry entry;
  ASSERT_EQ(volume->stat({"README.TXT"}, &entry), FsError::none);
  EXPECT_EQ(entry.modified.date, dos_stamp(1996, 7, 17, 14, 32, 10).date);
  EXPECT_EQ(entry.modified.time, dos_stamp(1996, 7, 17, 14, 32, 10).time);
  ASSERT_EQ(volume->stat({"SETUP"}, &entry), FsError::none);
  EXPECT_EQ(entry.modified.date, dos_stamp(1999, 1, 2, 10, 0, 0).date);
  EXPECT_EQ(entry.modified.time, dos_stamp(1999, 1, 2, 10, 0, 0).time);
}

TEST_F(IsoVolumeTest, NamesBeyondEightDotThreeAreInvisible) {
  test_support::TempDir scratch;
  const std::string image = scratch.file("long.iso");
  // Level 3 lets xorriso record names longer than 8.3, so the long name stays whole. The volume
  // must then leave the file out, not shorten the name itself.
  make_cd_image(scratch.path(), "-iso-level 3", image);
  auto volume = open_image(image);
  ASSERT_NE(volume, nullptr);
  VolumeTree expected = cd_contents().shown;
  expected.files.erase("LONGFILE.TXT");  // recorded as LONGFILENAME.TXT
  EXPECT_EQ(read_volume_tree(*volume), expected);
}

// Takes the tree by value and returns it without the hidden paths and everything beneath them.
VolumeTree without(VolumeTree tree, const std::vector<std::string>& hidden) {
  auto is_hidden = [&](const std::string& path) {
    for (const std::string& prefix : hidden)
      if (path == prefix || path.starts_with(prefix + "\\")) return true;
    // The separator is part of the prefix test, so hiding SETUP removes SETUP\BIG.BIN but would
    // keep a sibling such as SETUP2.
    return false;
  };
  std::erase_if(tree.directories, is_hidden);
  std::erase_if(tree.files, [&](const auto& file) { return is_hidden(file.first); });
  return tree;
}

// Each damage leaves one path that is still shown but fails to read, as on a
// damaged CD (a directory holding a damaged record fails as a whole), or
// hides what cannot have a DOS name; everything else reads as before.
TEST_F(IsoVolumeTest, DamagedRecordsFailAsADamagedCdDoes) {
  struct Case {
    const char* name;
    // Edits a fresh copy of the good image. Records are found by their names on the disc, which
    // for files include the version, as in README.TXT;1.
    std::function<void(IsoBytes&)> damage;
    const char* unreadable;  // a DOS path, "" for the root; nullptr: none
    // Used only when nothing is unreadable: the paths that vanish from the listing.
    std::vector<std::string> hidden = {};
  } cases[] = {
      {"directory extent beyond the image",
       [](IsoBytes& iso) { iso.put32(iso.record({"SETUP"}) + IsoBytes::extent, 0x7ffffff0); },
       "SETUP"},
      {"file size beyond the image",
       [](IsoBytes& iso) { iso.put32(iso.record({"README.TXT;1"}) + IsoBytes::size, 0xffffffff); },
       "README.TXT"},
      {"file extent beyond the image",
       [](IsoBytes& iso) {
         iso.put32(iso.record({"README.TXT;1"}) + IsoBytes::extent, 0x00ffffff);
       },
       "README.TXT"},
      {"directory of absurd size",
       [](IsoBytes& iso) {
         iso.put32(iso.record({"SETUP", "DISK1"}) + IsoBytes::size, 0x7fffffff);
       },
       "SETUP\\DISK1"},
      {"directory pointing back at the root",
       [](IsoBytes& iso) {
         // SETUP now shares the root's extent. If it were followed, a walk would find SETUP inside
         // SETUP without end.
         iso.put32(iso.record({"SETUP"}) + IsoBytes::extent,
                   iso.get32(IsoBytes::root_record + IsoBytes::extent));
       },
       "SETUP"},
      {"directory holding itself",
       [](IsoBytes& iso) {
         // The same kind of loop one level down: DISK1 leads to the directory that contains it.
         const size_t record = iso.record({"SETUP", "DISK1"});
         iso.put32(record + IsoBytes::extent, iso.get32(iso.record({"SETUP"}) + IsoBytes::extent));
       },
       "SETUP\\DISK1"},
      {"file in several extents",
       [](IsoBytes& iso) {
         // The top flag bit says that more records continue the file, so this extent alone would
         // be only a part of it.
         iso.bytes()[iso.record({"README.TXT;1"}) + IsoBytes::flags] |= char(0x80);
       },
       "README.TXT"},
      {"interleaved file",
       [](IsoBytes& iso) {
         // A unit size other than zero marks the file as interleaved, so its blocks cannot be read
         // as one contiguous range.
         iso.bytes()[iso.record({"SETUP", "BIG.BIN;1"}) + IsoBytes::unit_size] = 1;
       },
       "SETUP\\BIG.BIN"},
      {"name of no characters",
       [](IsoBytes& iso) {
         // The fault is in BIG.BIN's record, but the directory holding that record is what becomes
         // unreadable.
         iso.bytes()[iso.record({"SETUP", "BIG.BIN;1"}) + IsoBytes::name_length] = 0;
       },
       "SETUP"},
      {"name with a slash",
       [](IsoBytes& iso) { iso.put_name(iso.record({"README.TXT;1"}), "R/ADME.TXT;1"); }, ""},
      {"name with a backslash",
       [](IsoBytes& iso) {
         // A backslash separates DOS path components, so this name would otherwise read as a file
         // G.BIN in a directory B.
         iso.put_name(iso.record({"SETUP", "BIG.BIN;1"}), "B\\G.BIN;1");
       },
       "SETUP"},
      {"name of dots",
       [](IsoBytes& iso) { iso.put_name(iso.record({"README.TXT;1"}), "..........;1"); }, ""},
      {"name taking a parent",
       [](IsoBytes& iso) { iso.put_name(iso.record({"README.TXT;1"}), "..\\ADME.TX;1"); }, ""},
      {"name longer than its record",
       [](IsoBytes& iso) {
         iso.bytes()[iso.record({"README.TXT;1"}) + IsoBytes::name_length] = char(200);
       },
       ""},
      {"record too short", [](IsoBytes& iso) { iso.bytes()[iso.record({"README.TXT;1"})] = 20; },
       ""},
      {"name with a control character, no DOS name",
       [](IsoBytes& iso) {
         // The literal is split because a hex escape takes every hex digit after it, and the A and
         // D of ADME would be read as part of \x07.
         iso.put_name(iso.record({"README.TXT;1"}),
                      "R\x07"
                      "ADME.TXT;1");
       },
       nullptr,
       {"README.TXT"}},
  };
  const std::string good = read_host_file(image_path_);
  test_support::TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the undamaged bytes, so damage does not add up.
    IsoBytes iso(good);
    c.damage(iso);
    const std::string path = scratch.file("damaged.iso");
    write_host_file(path, iso.bytes());
    auto volume = open_image(path);
    // These images still open, even with a bad record in the root directory. The failure shows
    // only when the directory is used.
    ASSERT_NE(volume, nullptr);
    if (c.unreadable == nullptr) {
      EXPECT_EQ(read_volume_tree(*volume), without(cd_contents().shown, c.hidden));
      continue;
    }
    const host::DosPath unreadable = dos_path(c.unreadable);
    DirEntry entry;
    std::vector<DirEntry> entries;
    std::unique_ptr<host::FileReader> reader;
    // The root itself is unreadable, so even LICENSE, whose own record is untouched, cannot be
    // reached.
    if (unreadable.empty()) {
      EXPECT_EQ(volume->list({}, &entries), FsError::sector_not_found);
      EXPECT_EQ(volume->stat({"LICENSE"}, &entry), FsError::sector_not_found);
      continue;
    }
    ASSERT_EQ(volume->stat(unreadable, &entry), FsError::none);  // still shown
    if (entry.is_directory) {
      EXPECT_EQ(volume->list(unreadable, &entries), FsError::sector_not_found);
      // Looking for a name inside the bad directory must report the read failure, not a missing
      // file. For DISK1, which never held BIG.BIN, the answer is the same because the directory
      // fails first.
      host::DosPath inside = unreadable;
      inside.push_back("BIG.BIN");
      EXPECT_EQ(volume->open_read(inside, &reader), FsError::sector_not_found);
    } else {
      EXPECT_EQ(volume->open_read(unreadable, &reader), FsError::sector_not_found);
    }
    EXPECT_EQ(read_volume_tree(*volume, c.unreadable),
              without(cd_contents().shown, {c.unreadable}));
  }
}

TEST_F(IsoVolumeTest, UnusableImagesFailToOpenWithOneLine) {
  const std::string good = read_host_file(image_path_);
  struct Case {
    const char* name;
    // Called when the loop reaches the case, so only one bad image is built at a time. The lambdas
    // refer to the good bytes above, which outlive them.
    std::function<std::string()> image;
  } cases[] = {
      {"empty file", [] { return std::string(); }},
      {"cut before the volume descriptor", [&] { return good.substr(0, 20000); }},
      {"cut after the volume descriptor", [&] { return good.substr(0, 17 * block_bytes); }},
      {"text", [] { return std::string(40000, 'x'); }},
      {"damaged signature",
       [&] {
         std::string bytes = good;
         // The signature follows the type byte, so this turns CD001 into XD001.
         bytes[IsoBytes::descriptor + 1] = 'X';
         return bytes;
       }},
      {"signed, but not the primary volume descriptor",
       [&] {
         std::string bytes = good;
         // Type 1 is the primary descriptor and 2 a supplementary one. The signature stays valid,
         // so the type has to be checked too.
         bytes[IsoBytes::descriptor] = 2;
         return bytes;
       }},
      {"root directory of absurd size",
       [&] {
         IsoBytes iso(good);
         // Offset 10 in the record is the length of the directory. The value is a whole number of
         // blocks, just under 4 GiB, so it is wrong only by its amount.
         iso.put32(IsoBytes::root_record + 10, 0xfffff800);
         return iso.bytes();
       }},
      {"cut off before the end of its volume",
       [&] { return good.substr(0, good.size() - block_bytes); }},
      {"root directory beyond the image",
       [&] {
         IsoBytes iso(good);
         iso.put32(IsoBytes::root_record + IsoBytes::extent, 0x00ffffff);
         return iso.bytes();
       }},
  };
  test_support::TempDir scratch;
  for (const Case& c : cases) {
    const std::string path = scratch.file("bad.iso");
    write_host_file(path, c.image());
    // Fresh for each case, so a message from an earlier one cannot satisfy the check that it is
    // not empty.
    std::string error;
    EXPECT_EQ(host::open_iso_image(path, &error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
  std::string error;
  write_host_file(scratch.file("cut.iso"), good.substr(0, good.size() - block_bytes));
  EXPECT_EQ(host::open_iso_image(scratch.file("cut.iso"), &error), nullptr);
  // An image one block short must be named as truncated, not merely refused.
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  EXPECT_EQ(host::open_iso_image(scratch.file("missing.iso"), &error), nullptr);
  // The path of a directory is refused in the same way as a missing file.
  EXPECT_EQ(host::open_iso_image(scratch.path(), &error), nullptr);
}

TEST(LooksLikeIsoImage, ChecksTheVolumeDescriptorSignature) {
  test_support::TempDir scratch;
  std::string image(40000, '\0');
  // The descriptor starts at 32768 with its type byte, so the signature is at 32769. Everything
  // else here is zero: a match promises the signature, not an image that opens.
  image.replace(32769, 5, "CD001");
  write_host_file(scratch.file("signed"), image);
  // Ends after byte 32771, which leaves only CD0 of the signature.
  write_host_file(scratch.file("short"), image.substr(0, 32772));
  write_host_file(scratch.file("text"), std::string(40000, 'x'));
  EXPECT_TRUE(host::looks_like_iso_image(scratch.file("signed")));
  EXPECT_FALSE(host::looks_like_iso_image(scratch.file("short")));
  EXPECT_FALSE(host::looks_like_iso_image(scratch.file("text")));
  // A missing file and a directory simply give false, as there is no error to return.
  EXPECT_FALSE(host::looks_like_iso_image(scratch.file("missing")));
  EXPECT_FALSE(host::looks_like_iso_image(scratch.path()));
}

}  // namespace
