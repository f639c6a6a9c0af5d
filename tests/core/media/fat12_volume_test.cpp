/*
 * Exercises FAT12 volumes on diskette images by letting a second, independent implementation judge
 * them: what the volume writes is read back and checked with mtools and fsck, and what mtools
 * wrote is read through the volume. A typical test makes an image in a temporary directory, mounts
 * it, writes through helpers that flush, and then examines the image file itself, so changes must
 * be flushed or settled before the outside tools look. Helpers that work on raw image bytes plant
 * damage and find on-disk fields without going through the volume under test.
 */
#include "platform/host/media/fat12_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "support/fat_image_tools.h"
#include "support/kill_before_write.h"
#include "support/loop_device.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using host::DosPath;
using host::FsError;
using host::Volume;
using media_fixtures::read_host_file;
using test_support::fsck_findings;
using test_support::mtools_read;
using test_support::mtools_tree;
using test_support::TempDir;

// 1995-06-15 13:45:30
constexpr host::DosTimestamp when{(15 << 9) | (6 << 5) | 15, (13 << 11) | (45 << 5) | 15};

// Steps a 32-bit linear congruential generator once per byte and keeps bits 16 to 23 of its state.
// The same size and seed give the same data on every run, and unsigned wraparound is well defined.
// Files in one test get different seeds so that mixed-up clusters show as wrong contents.
std::string pattern(size_t bytes, unsigned seed = 1) {
  std::string data(bytes, '\0');
  uint32_t state = seed;
  for (char& c : data) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 16);
  }
  return data;
}

// Truncates and rewrites the same file rather than putting a new one in its place, so a loop
// device attached to it sees the new bytes. The stream closes on return, and only then may another
// reader rely on the contents.
void replace_contents(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The name is fixed, so a second call in the same directory makes the same file anew. A failure
// marks the test failed but still returns the path.
std::string make_image(const TempDir& dir, uint32_t kb) {
  const std::string path = dir.file("disk.img");
  EXPECT_TRUE(test_support::make_fat_image(path, kb));
  return path;
}

// The order of the members matters: they are destroyed in reverse, so the volume goes before the
// image it was mounted from.
struct Mounted {
  std::unique_ptr<host::FloppyImage> image;
  std::unique_ptr<Volume> volume;
};

// Failures are recorded without stopping the test, and the caller gets a null volume; callers
// therefore assert on volume before they dereference it.
Mounted mount(const std::string& path, bool write_protect = false) {
  Mounted mounted;
  std::string message;
  mounted.image = host::FloppyImage::open(path, write_protect, &message);
  EXPECT_NE(mounted.image, nullptr) << message;
  // Without an image there is nothing to dereference for the mount below.
  if (!mounted.image) return mounted;
  FsError error = FsError::none;
  mounted.volume = host::mount_fat12(*mounted.image, &error);
  EXPECT_EQ(error, FsError::none);
  return mounted;
}

// Writes in pieces that straddle cluster boundaries, then flushes: the file,
// and every change before it, is on the medium.
FsError write_file(Volume& volume, const DosPath& path, const std::string& data) {
  std::unique_ptr<host::FileWriter> writer;
  FsError error = volume.create_file(path, data.size(), when, &writer);
  // The full size was announced to create_file, and the pieces must add up to it. 1500 bytes go as
  // 700, 700 and 100; empty data skips the loop, so commit alone makes the file.
  for (size_t at = 0; error == FsError::none && at < data.size(); at += 700) {
    const size_t count = std::min<size_t>(700, data.size() - at);
    error = writer->write({reinterpret_cast<const uint8_t*>(data.data()) + at, count});
  }
  if (error == FsError::none) error = writer->commit();
  // Flushes only after a successful commit. On an earlier error the writer is dropped uncommitted
  // and that error is returned.
  return error == FsError::none ? volume.flush() : error;
}

// Data read before an error stays in *data, so callers that expect an error look at the returned
// code only.
FsError read_file(Volume& volume, const DosPath& path, std::string* data) {
  data->clear();
  std::unique_ptr<host::FileReader> reader;
  FsError error = volume.open_read(path, &reader);
  uint8_t buffer[1000];
  size_t got = 0;
  // The amount gathered so far is the next offset, and a read that gets nothing ends the loop.
  // 5000 bytes take five full buffers and one empty read; 1000 is no multiple of 512, so reads
  // start and end inside sectors.
  while (error == FsError::none &&
         (error = reader->read(data->size(), buffer, &got)) == FsError::none && got > 0)
    data->append(reinterpret_cast<char*>(buffer), got);
  if (error == FsError::none) {
    // The bytes delivered must agree with the size the reader reports, which catches a read that
    // ends early without an error.
    EXPECT_EQ(data->size(), reader->size());
  }
  return error;
}

// For files that must be readable: an error fails the test here, and the caller compares whatever
// was read.
std::string read_file(Volume& volume, const DosPath& path) {
  std::string data;
  EXPECT_EQ(read_file(volume, path, &data), FsError::none);
  return data;
}

// "NAME/" for a directory, "NAME:SIZE" for a file, in directory order.
std::vector<std::string> listing(Volume& volume, const DosPath& directory) {
  std::vector<host::DirEntry> entries;
  EXPECT_EQ(volume.list(directory, &entries), FsError::none);
  std::vector<std::string> names;
  for (const host::DirEntry& entry : entries)
    names.push_back(entry.is_directory ? entry.name + "/"
                                       : entry.name + ":" + std::to_string(entry.size));
  return names;
}

uint64_t free_bytes(Volume& volume) {
  uint64_t bytes = 0;
  EXPECT_EQ(volume.free_bytes(&bytes), FsError::none);
  return bytes;
}

// Little-endian, as FAT fields are stored. The casts to uint8_t keep a byte of 0x80 or more from
// being sign-extended into the high half.
uint16_t get16(const std::string& image, size_t at) {
  return static_cast<uint16_t>(uint8_t(image[at]) | uint8_t(image[at + 1]) << 8);
}

// The boot sector fields a test needs to find its way on a raw image.
struct RawLayout {
  // All are byte offsets or lengths except fat_count, and sectors are taken to be 512 bytes. With
  // one reserved sector, two tables of nine sectors and 224 root entries, fat_start is 512,
  // root_start 9728 and data_start 16896.
  uint32_t fat_start, fat_bytes, fat_count, root_start, data_start;
  explicit RawLayout(const std::string& image) {
    auto u16 = [&](size_t at) { return uint32_t{get16(image, at)}; };
    fat_start = u16(14) * 512;
    fat_bytes = u16(22) * 512;
    fat_count = uint8_t(image[16]);
    root_start = fat_start + fat_count * fat_bytes;
    // Root entries are 32 bytes each, and the division rounds up to a whole sector because the
    // data area starts on one. Cluster 2 is the first cluster there.
    data_start = root_start + (u16(17) * 32 + 511) / 512 * 512;
  }
};

void put16(std::string& image, size_t at, uint16_t value) {
  image[at] = static_cast<char>(value);
  image[at + 1] = static_cast<char>(value >> 8);
}

// Entries are 12 bits wide, so two share three bytes and entry n starts at byte n + n/2. Entry 2
// is the low 12 bits of the pair at byte 3, entry 3 the high 12 bits of the pair at byte 4. Only
// the first table is read.
uint16_t fat_entry(const std::string& image, uint32_t cluster) {
  const RawLayout layout(image);
  const uint16_t pair = get16(image, layout.fat_start + cluster + cluster / 2);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

// Changes every copy of the table alike, so that the damage planted is the chain itself and not a
// disagreement between copies. The value must fit in 12 bits, or it would spill into the
// neighbouring entry.
void set_fat_entry(std::string& image, uint32_t cluster, uint16_t value) {
  const RawLayout layout(image);
  for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
    const size_t at = layout.fat_start + copy * layout.fat_bytes + cluster + cluster / 2;
    const uint16_t pair = get16(image, at);
    // The four bits that belong to the neighbouring entry are kept. With a pair of 0xABCD and a
    // value of 0x123, an odd cluster gives 0x123D and an even one 0xA123.
    put16(image, at, (cluster & 1) ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value);
  }
}

// Offset of the entry named `name11` (as stored: "FILE    BIN") in the
// directory starting at `offset`.
size_t entry_offset(const std::string& image, size_t offset, const std::string& name11) {
  // A zero first byte marks the end of a directory. The walk goes straight through the bytes and
  // follows no chain, so in a subdirectory it suits entries in the first cluster.
  for (size_t at = offset; image[at] != 0; at += 32)
    if (image.compare(at, 11, name11) == 0) return at;
  // Marks the test failed but returns an offset inside the image, so the caller's next access
  // stays in range.
  ADD_FAILURE() << "no entry " << name11;
  return offset;
}

// ---------------------------------------------------------------------------

class EveryDisketteSize : public testing::TestWithParam<uint32_t> {};

// Each TEST_P below runs once per capacity in kilobytes. The sizes differ in layout: the 160 KB
// disk has 64 root entries and 512-byte clusters, while the 2880 KB disk would have too many
// clusters for FAT12 at one sector each.
INSTANTIATE_TEST_SUITE_P(StandardSizes, EveryDisketteSize,
                         testing::Values(160, 180, 320, 360, 720, 1200, 1440, 2880));

// The three files cover a chain of several clusters, a single byte in one cluster, and an empty
// file that owns no cluster; they lie at different depths so that paths are tested too.
TEST_P(EveryDisketteSize, PeerToolsSeeExactlyTheTreeWritten) {
  TempDir dir;
  const std::string image = make_image(dir, GetParam());
  const std::string readme = pattern(5000, 1), notes = pattern(1, 2);
  {
    // The inner block unmounts the volume and closes the image before the checks that follow it.
    Mounted disk = mount(image);
    ASSERT_NE(disk.volume, nullptr);
    EXPECT_TRUE(disk.volume->writable());
    // Compared on the blank disk first, so that a difference after the writes points to the writes
    // and not to how the two sides count.
    EXPECT_EQ(free_bytes(*disk.volume), test_support::mtools_free_bytes(image));
    EXPECT_EQ(disk.volume->make_directory({"DOCS"}, when), FsError::none);
    EXPECT_EQ(disk.volume->make_directory({"DOCS", "OLD"}, when), FsError::none);
    EXPECT_EQ(write_file(*disk.volume, {"README.TXT"}, readme), FsError::none);
    EXPECT_EQ(write_file(*disk.volume, {"DOCS", "OLD", "NOTES"}, notes), FsError::none);
    EXPECT_EQ(write_file(*disk.volume, {"DOCS", "EMPTY.DAT"}, ""), FsError::none);
    EXPECT_EQ(disk.volume->flush(), FsError::none);
    EXPECT_EQ(free_bytes(*disk.volume), test_support::mtools_free_bytes(image));
  }
  EXPECT_EQ(fsck_findings(image), "");
  // The expected tree is in sorted order, not in order of creation: EMPTY.DAT was made last but
  // comes before OLD.
  EXPECT_EQ(mtools_tree(image),
            (std::vector<std::string>{"::/DOCS/", "::/DOCS/EMPTY.DAT", "::/DOCS/OLD/",
                                      "::/DOCS/OLD/NOTES", "::/README.TXT"}));
  EXPECT_EQ(mtools_read(image, "::/README.TXT"), readme);
  EXPECT_EQ(mtools_read(image, "::/DOCS/OLD/NOTES"), notes);
  EXPECT_EQ(mtools_read(image, "::/DOCS/EMPTY.DAT"), "");
  // mdir shows the time to the minute only, so the 30 seconds in the timestamp are not checked
  // here.
  const std::string dir_line =
      test_support::run_command("MTOOLS_SKIP_CHECK=1 mdir -i " + image + " ::/README.TXT").output;
  EXPECT_NE(dir_line.find("1995-06-15  13:45"), std::string::npos) << dir_line;
}

// The reverse direction: the names, long name, label and directories come from mtools, and the
// volume is mounted write-protected because it only has to read them.
TEST_P(EveryDisketteSize, ReadsExactlyTheTreePeerToolsWrote) {
  TempDir dir;
  const std::string image = make_image(dir, GetParam());
  const std::string hello = pattern(5000, 3), mixed = pattern(1, 4), long_name = pattern(700, 5);
  replace_contents(dir.file("hello.txt"), hello);
  replace_contents(dir.file("Mixed.Dat"), mixed);
  replace_contents(dir.file("LongFileName.text"), long_name);
  replace_contents(dir.file("empty"), "");
  // Run as an expectation with the command as its message, so a failing setup step names itself.
  auto mtools = [&](const std::string& command) {
    EXPECT_EQ(test_support::run_mtools(command), 0) << command;
  };
  const std::string on = " -i " + image + " ";
  // The label becomes an entry in the root directory, and the listing expected below leaves it
  // out.
  mtools("mlabel" + on + "::DISKLABEL");
  mtools("mmd" + on + "::sub ::sub/deep");
  mtools("mcopy" + on + dir.file("hello.txt") + " ::sub/deep/hello.txt");
  mtools("mcopy" + on + dir.file("Mixed.Dat") + " " + dir.file("LongFileName.text") + " ::");
  mtools("mcopy" + on + dir.file("empty") + " ::sub/empty");

  Mounted disk = mount(image, true);
  ASSERT_NE(disk.volume, nullptr);
  // Order is that of the directory, not of the alphabet. The long name appears only by its short
  // alias, LONGFI~1.TEX, and the extra entries that hold the long form are not listed.
  EXPECT_EQ(listing(*disk.volume, {}),
            (std::vector<std::string>{"SUB/", "MIXED.DAT:1", "LONGFI~1.TEX:700"}));
  EXPECT_EQ(listing(*disk.volume, {"SUB"}), (std::vector<std::string>{"DEEP/", "EMPTY:0"}));
  EXPECT_EQ(listing(*disk.volume, {"SUB", "DEEP"}), (std::vector<std::string>{"HELLO.TXT:5000"}));
  EXPECT_EQ(read_file(*disk.volume, {"SUB", "DEEP", "HELLO.TXT"}), hello);
  // Lookup ignores case in directory names as well as in the file name.
  EXPECT_EQ(read_file(*disk.volume, {"sub", "Deep", "hello.txt"}), hello);
  EXPECT_EQ(read_file(*disk.volume, {"mixed.dat"}), mixed);
  EXPECT_EQ(read_file(*disk.volume, {"LONGFI~1.TEX"}), long_name);
  EXPECT_EQ(read_file(*disk.volume, {"SUB", "EMPTY"}), "");
  EXPECT_EQ(free_bytes(*disk.volume), test_support::mtools_free_bytes(image));
}

// Pins down which error each kind of wrong path gives, since callers tell these cases apart by the
// code alone.
TEST(Fat12Volume, LooksUpAndReportsLikeDos) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);
  Mounted disk = mount(image);
  ASSERT_NE(disk.volume, nullptr);
  Volume& volume = *disk.volume;
  ASSERT_EQ(volume.make_directory({"DIR"}, when), FsError::none);
  ASSERT_EQ(write_file(volume, {"DIR", "FILE.TXT"}, "text"), FsError::none);

  host::DirEntry entry;
  // An empty path stands for the root, which has no entry of its own on the medium; it is reported
  // as a directory with an empty name.
  ASSERT_EQ(volume.stat({}, &entry), FsError::none);
  EXPECT_TRUE(entry.is_directory);
  EXPECT_EQ(entry.name, "");
  ASSERT_EQ(volume.stat({"dir", "file.txt"}, &entry), FsError::none);
  EXPECT_EQ(entry.name, "FILE.TXT");
  EXPECT_EQ(entry.size, 4u);
  EXPECT_EQ(entry.modified.date, when.date);
  EXPECT_EQ(entry.modified.time, when.time);

  std::vector<host::DirEntry> entries;
  std::unique_ptr<host::FileReader> reader;
  std::unique_ptr<host::FileWriter> writer;
  // A missing last component gives not_found, whereas a missing one before it gives
  // path_not_found. A file used as a directory midway, as in DIR, FILE.TXT, X, counts as
  // path_not_found too.
  EXPECT_EQ(volume.stat({"NONE"}, &entry), FsError::not_found);
  EXPECT_EQ(volume.stat({"NONE", "FILE.TXT"}, &entry), FsError::path_not_found);
  EXPECT_EQ(volume.stat({"DIR", "FILE.TXT", "X"}, &entry), FsError::path_not_found);
  EXPECT_EQ(volume.list({"DIR", "FILE.TXT"}, &entries), FsError::not_directory);
  EXPECT_EQ(volume.list({"NONE"}, &entries), FsError::not_found);
  EXPECT_EQ(volume.open_read({"DIR"}, &reader), FsError::is_directory);
  EXPECT_EQ(volume.open_read({"DIR", "NONE"}, &reader), FsError::not_found);
  // A file may replace a file but not a directory, while make_directory below refuses a name taken
  // by either kind.
  EXPECT_EQ(volume.create_file({"DIR"}, 1, when, &writer), FsError::is_directory);
  EXPECT_EQ(volume.create_file({"NONE", "NEW"}, 1, when, &writer), FsError::path_not_found);
  EXPECT_EQ(volume.make_directory({"dir"}, when), FsError::exists);
  EXPECT_EQ(volume.make_directory({"DIR", "FILE.TXT"}, when), FsError::exists);
  // None of the refused calls may have added, removed or changed an entry.
  EXPECT_EQ(listing(volume, {"DIR"}), (std::vector<std::string>{"FILE.TXT:4"}));
}

// Names as another program may have stored them: a lookup matches the whole
// padded field, in either case, with a leading 0xE5 stored as 0x05.
TEST(Fat12Volume, LooksUpNamesAsStoredOnTheMedium) {
  TempDir dir;
  const std::string image = make_image(dir, 720);
  replace_contents(dir.file("file.txt"), "text");
  ASSERT_EQ(
      test_support::run_mtools("mcopy -i " + image + " " + dir.file("file.txt") + " ::FILE.TXT"),
      0);
  // The sound image is the template for all cases; the file's entry is then renamed byte by byte,
  // which allows stored names that mtools would not write itself.
  const std::string sound = read_host_file(image);
  const size_t entry = entry_offset(sound, RawLayout(sound).root_start, "FILE    TXT");

  // A first byte of 0xE5 marks a deleted entry, which is why a name that begins with it is stored
  // with 0x05, and why asking for 0x05 itself must find nothing. The escapes stand in literals of
  // their own because the B and C after them are hex digits and would be taken into the escape.
  struct Case {
    const char* stored;  // the 11-byte name field
    const char* looked_up;
    bool found;
  } cases[] = {
      {"FILE    TXT", "file.txt", true},
      {"FILE    TXT", "FILE.TX", false},
      {"FILE    TXT", "FILE", false},
      {"FILE    TXT", "FIL.TXT", false},
      {"FILE    TXT", "FILEA.TXT", false},
      {"FILE       ", "FILE", true},
      {"FILE       ", "FILE.TXT", false},
      {"file    txt", "FILE.TXT", true},
      {"FILENAMETXT", "FILENAME.TXT", true},
      {"FILENAMETXT", "FILENAM.TXT", false},
      {"\x05"
       "BC     TXT",
       "\xE5"
       "BC.TXT",
       true},
      {"\x05"
       "BC     TXT",
       "\x05"
       "BC.TXT",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " as " + c.looked_up);
    std::string renamed = sound;
    // The length is given so that exactly 11 bytes are replaced and the fields behind the name
    // keep their offsets.
    renamed.replace(entry, 11, c.stored, 11);
    replace_contents(image, renamed);
    // Mounted afresh for each case, after the image was rewritten, so nothing read for an earlier
    // name can answer for this one.
    Mounted disk = mount(image);
    ASSERT_NE(disk.volume, nullptr);
    host::DirEntry found;
    const FsError error = disk.volume->stat({c.looked_up}, &found);
    EXPECT_EQ(error, c.found ? FsError::none : FsError::not_found);
    if (c.found) {
      EXPECT_EQ(found.size, 4u);
    }
  }
}

// A directory entry with a zero first byte ends the directory, so a cluster added to it has to be
// zeroed: leftover data behind the last entry would otherwise be read as more entries.
TEST(Fat12Volume, FullSubdirectoryGrowsByZeroedClusters) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);  // 16 entries per cluster
  std::vector<std::string> expected_tree = {"::/LOTS/"}, expected_listing;
  {
    Mounted disk = mount(image);
    ASSERT_NE(disk.volume, nullptr);
    ASSERT_EQ(disk.volume->make_directory({"LOTS"}, when), FsError::none);
    // "." and ".." and 14 files fill the first cluster; the directory made
    // next grows it, the files after it grow it twice more.
    for (int i = 0; i < 44; ++i) {
      const std::string name = "F" + std::to_string(i) + ".TXT";
      // INNER takes entry 17, the first of the second cluster. F14 to F43 then take entries 18 to
      // 47, so F29, at entry 33, opens the third.
      if (i == 14) {
        ASSERT_EQ(disk.volume->make_directory({"LOTS", "INNER"}, when), FsError::none);
        expected_tree.push_back("::/LOTS/INNER/");
        expected_listing.push_back("INNER/");
      }
      ASSERT_EQ(write_file(*disk.volume, {"LOTS", name}, name), FsError::none);
      expected_tree.push_back("::/LOTS/" + name);
      expected_listing.push_back(name + ":" + std::to_string(name.size()));
    }
    ASSERT_EQ(write_file(*disk.volume, {"LOTS", "INNER", "LAST"}, "last"), FsError::none);
    expected_tree.push_back("::/LOTS/INNER/LAST");
  }
  EXPECT_EQ(fsck_findings(image), "");
  // mtools_tree is compared in sorted order, while expected_listing below stays in order of
  // creation, with INNER between F13 and F14.
  std::sort(expected_tree.begin(), expected_tree.end());
  EXPECT_EQ(mtools_tree(image), expected_tree);
  EXPECT_EQ(mtools_read(image, "::/LOTS/F43.TXT"), "F43.TXT");
  EXPECT_EQ(mtools_read(image, "::/LOTS/INNER/LAST"), "last");
  // A new mount has to find the whole chain of LOTS on the medium.
  Mounted disk = mount(image);
  ASSERT_NE(disk.volume, nullptr);
  EXPECT_EQ(listing(*disk.volume, {"LOTS"}), expected_listing);
}

// The root directory has a fixed size and cannot grow like a subdirectory. 63 empty files and one
// directory use up its 64 entries while nearly all clusters stay free, so a refusal can only be
// about entries.
TEST(Fat12Volume, FullRootDirectoryRefusesNewEntriesOnly) {
  TempDir dir;
  const std::string image = make_image(dir, 160);  // 64 root entries
  {
    Mounted disk = mount(image);
    ASSERT_NE(disk.volume, nullptr);
    Volume& volume = *disk.volume;
    for (int i = 0; i < 63; ++i)
      ASSERT_EQ(write_file(volume, {"FILE" + std::to_string(i)}, ""), FsError::none);
    ASSERT_EQ(volume.make_directory({"LASTDIR"}, when), FsError::none);
    const uint64_t free_before = free_bytes(volume);
    const std::string before = read_host_file(image);

    std::unique_ptr<host::FileWriter> writer;
    // The lack of an entry is reported when the file is created, before data is written, and
    // without leaving clusters reserved or touching the image.
    EXPECT_EQ(volume.create_file({"ONEMORE"}, 10, when, &writer), FsError::directory_full);
    EXPECT_EQ(volume.make_directory({"ONEMORE"}, when), FsError::directory_full);
    EXPECT_EQ(read_host_file(image), before);
    EXPECT_EQ(free_bytes(volume), free_before);

    // A replacement reuses the entry of the old file, and a file inside LASTDIR goes into that
    // directory's own cluster, so neither needs a new root entry.
    EXPECT_EQ(write_file(volume, {"FILE0"}, "replaced"), FsError::none);
    EXPECT_EQ(write_file(volume, {"LASTDIR", "INSIDE"}, "inside"), FsError::none);
  }
  EXPECT_EQ(fsck_findings(image), "");
  // 63 files, LASTDIR and the file inside it make 65.
  EXPECT_EQ(mtools_tree(image).size(), 65u);
  EXPECT_EQ(mtools_read(image, "::/FILE0"), "replaced");
  EXPECT_EQ(mtools_read(image, "::/LASTDIR/INSIDE"), "inside");
}

// Fills the disk to its last free cluster, then tries operations that need more than it has; each
// must fail as a whole.
TEST(Fat12Volume, DiskFullChangesNothing) {
  TempDir dir;
  const std::string image = make_image(dir, 160);  // 512-byte clusters
  Mounted disk = mount(image);
  ASSERT_NE(disk.volume, nullptr);
  Volume& volume = *disk.volume;
  // Leaves two clusters: SUB takes one and the other stays free. The empty files made below take
  // entries but no clusters.
  const std::string big = pattern(free_bytes(volume) - 2 * 512);
  ASSERT_EQ(write_file(volume, {"BIG.BIN"}, big), FsError::none);
  ASSERT_EQ(volume.make_directory({"SUB"}, when), FsError::none);
  for (int i = 0; i < 14; ++i)  // fills SUB's only cluster
    ASSERT_EQ(write_file(volume, {"SUB", "E" + std::to_string(i)}, ""), FsError::none);
  ASSERT_EQ(free_bytes(volume), 512u);
  const std::string before = read_host_file(image);

  // Each attempt makes its own writer, which goes away when the lambda returns, so a reservation
  // cannot leak into the next case.
  struct Case {
    const char* what;
    std::function<FsError()> attempt;
  } cases[] = {
      {"a file needing two clusters",
       [&] {
         std::unique_ptr<host::FileWriter> writer;
         // 513 bytes are one more than a cluster holds, so two are needed.
         return volume.create_file({"TWO.BIN"}, 513, when, &writer);
       }},
      {"a file of one cluster whose directory must grow",
       [&] {
         std::unique_ptr<host::FileWriter> writer;
         // The byte itself would fit in the free cluster, but SUB is full and needs that cluster
         // for the new entry as well.
         return volume.create_file({"SUB", "ONE.BIN"}, 1, when, &writer);
       }},
      {"a directory whose parent must grow",
       [&] {
         // One cluster is needed for the new directory and one to extend SUB.
         return volume.make_directory({"SUB", "DEEPER"}, when);
       }},
      {"a replacement as large as the file it replaces",
       [&] {
         std::unique_ptr<host::FileWriter> writer;
         // The clusters of the old BIG.BIN do not count as free, because the old file must survive
         // until the new one is durable.
         return volume.create_file({"BIG.BIN"}, big.size(), when, &writer);
       }},
      {"a size beyond FAT12 files",
       [&] {
         std::unique_ptr<host::FileWriter> writer;
         // Cut down to 32 bits this size would be 0 and pass for an empty file, so it has to be
         // checked at full width.
         return volume.create_file({"HUGE.BIN"}, uint64_t{1} << 33, when, &writer);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.attempt(), FsError::disk_full) << c.what;
    EXPECT_EQ(free_bytes(volume), 512u) << c.what;
    EXPECT_TRUE(read_host_file(image) == before) << c.what;
  }
  EXPECT_EQ(fsck_findings(image), "");

  // The failed attempts must have left the last cluster usable, and a file of exactly 512 bytes
  // must take no more than that one.
  const std::string last = pattern(512, 9);
  ASSERT_EQ(write_file(volume, {"LAST.BIN"}, last), FsError::none);
  EXPECT_EQ(free_bytes(volume), 0u);
  EXPECT_EQ(fsck_findings(image), "");
  EXPECT_EQ(mtools_read(image, "::/LAST.BIN"), last);
  EXPECT_EQ(mtools_read(image, "::/BIG.BIN"), big);
}

// Follows one replacement through its stages: written, committed, settled on the medium, and old
// clusters freed. At each stage the volume's own view, the image and the free space are checked
// separately.
TEST(Fat12Volume, ReplacedFileKeepsItsContentsUntilTheNewOneCommits) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);
  Mounted disk = mount(image);
  ASSERT_NE(disk.volume, nullptr);
  Volume& volume = *disk.volume;
  const uint64_t empty_disk = free_bytes(volume);
  const std::string old_data = pattern(5000, 1), new_data = pattern(700, 2);
  ASSERT_EQ(write_file(volume, {"DATA.BIN"}, old_data), FsError::none);
  // 5000 bytes need 10 clusters of 512, the last one partly filled.
  EXPECT_EQ(free_bytes(volume), empty_disk - 10 * 512);

  std::unique_ptr<host::FileWriter> writer;
  ASSERT_EQ(volume.create_file({"data.bin"}, new_data.size(), when, &writer), FsError::none);
  ASSERT_EQ(writer->write({reinterpret_cast<const uint8_t*>(new_data.data()), new_data.size()}),
            FsError::none);
  // Until the commit, both the mounted volume and a tool reading the image see the old file.
  EXPECT_EQ(read_file(volume, {"DATA.BIN"}), old_data);
  EXPECT_EQ(mtools_read(image, "::/DATA.BIN"), old_data);
  ASSERT_EQ(writer->commit(), FsError::none);
  writer.reset();
  // The commit changes the volume's view at once, ahead of the medium.
  EXPECT_EQ(read_file(volume, {"DATA.BIN"}), new_data);
  // On the medium only once settled; the old clusters free once that is durable.
  EXPECT_EQ(mtools_read(image, "::/DATA.BIN"), old_data);
  ASSERT_EQ(volume.complete_commits(), FsError::none);
  EXPECT_EQ(mtools_read(image, "::/DATA.BIN"), new_data);
  // The 10 old clusters and the 2 new ones are still held together. Freeing the old ones earlier
  // could let them be reused while the entry on the medium still leads to them.
  EXPECT_EQ(free_bytes(volume), empty_disk - 12 * 512);
  ASSERT_EQ(volume.flush(), FsError::none);
  // The flush releases the 10 old clusters and leaves the 2 of the 700-byte file.
  EXPECT_EQ(free_bytes(volume), empty_disk - 2 * 512);
  EXPECT_EQ(fsck_findings(image), "");
  EXPECT_EQ(mtools_read(image, "::/DATA.BIN"), new_data);

  // A writer dropped without commit leaves no trace, written data or not.
  const std::string before = read_host_file(image);
  // Announces 3000 bytes but supplies 2999, so the commit must refuse the file; a writer that is
  // then dropped gives its clusters back.
  ASSERT_EQ(volume.create_file({"DATA.BIN"}, 3000, when, &writer), FsError::none);
  ASSERT_EQ(writer->write({reinterpret_cast<const uint8_t*>(old_data.data()), 2999}),
            FsError::none);
  EXPECT_EQ(writer->commit(), FsError::write_fault);  // one byte short: never shown
  writer.reset();
  // Dropped before a single write, so just the reservation has to be undone.
  ASSERT_EQ(volume.create_file({"OTHER.BIN"}, 100, when, &writer), FsError::none);
  writer.reset();
  EXPECT_EQ(free_bytes(volume), empty_disk - 2 * 512);
  EXPECT_EQ(read_file(volume, {"DATA.BIN"}), new_data);
  const RawLayout layout(before);
  // Only the boot sector, the tables and the root directory are compared. The 2999 bytes may have
  // gone into free clusters, where they do no harm.
  EXPECT_EQ(read_host_file(image).substr(0, layout.data_start),
            before.substr(0, layout.data_start));

  // Replaced by an empty file: no cluster at all.
  ASSERT_EQ(write_file(volume, {"DATA.BIN"}, ""), FsError::none);
  EXPECT_EQ(free_bytes(volume), empty_disk);
  const std::string after = read_host_file(image);
  const size_t entry = entry_offset(after, layout.root_start, "DATA    BIN");
  // Offset 26 of an entry holds the first cluster and 28 the low half of the size. An empty file
  // has zero in both.
  EXPECT_EQ(get16(after, entry + 26), 0u);
  EXPECT_EQ(get16(after, entry + 28), 0u);
  EXPECT_EQ(uint8_t(after[entry + 11]), 0x20);  // archive
  EXPECT_EQ(fsck_findings(image), "");
  EXPECT_EQ(mtools_tree(image), (std::vector<std::string>{"::/DATA.BIN"}));
}

// Covers a new directory, a replaced file and a new empty file: even the one that needs no cluster
// must be refused, as its entry would have to be written.
TEST(Fat12Volume, WriteProtectedImageIsReadOnly) {
  TempDir dir;
  const std::string image = make_image(dir, 720);
  replace_contents(dir.file("a.txt"), "on the disk");
  ASSERT_EQ(test_support::run_mtools("mcopy -i " + image + " " + dir.file("a.txt") + " ::A.TXT"),
            0);
  const std::string before = read_host_file(image);

  Mounted disk = mount(image, true);
  ASSERT_NE(disk.volume, nullptr);
  EXPECT_FALSE(disk.volume->writable());
  std::unique_ptr<host::FileWriter> writer;
  EXPECT_EQ(disk.volume->make_directory({"DIR"}, when), FsError::write_protected);
  EXPECT_EQ(disk.volume->create_file({"A.TXT"}, 1, when, &writer), FsError::write_protected);
  EXPECT_EQ(disk.volume->create_file({"NEW.TXT"}, 0, when, &writer), FsError::write_protected);
  EXPECT_EQ(read_file(*disk.volume, {"A.TXT"}), "on the disk");
  // With nothing changed there is nothing to write, so flushing a protected volume succeeds.
  EXPECT_EQ(disk.volume->flush(), FsError::none);
  EXPECT_TRUE(read_host_file(image) == before);
}

// Damage done by hand to an image mtools wrote: ROOT.BIN of three clusters in
// the root, DIR holding INNER.TXT.
TEST(Fat12Volume, DamagedStructuresGiveErrorsNotCrashes) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);
  replace_contents(dir.file("root.bin"), pattern(1500));
  replace_contents(dir.file("inner.txt"), "inner");
  const std::string on = " -i " + image + " ";
  ASSERT_EQ(test_support::run_mtools("mmd" + on + "::DIR ::DIR/SUB"), 0);
  ASSERT_EQ(test_support::run_mtools("mcopy" + on + dir.file("root.bin") + " ::ROOT.BIN"), 0);
  ASSERT_EQ(test_support::run_mtools("mcopy" + on + dir.file("inner.txt") + " ::DIR/INNER.TXT"), 0);
  const std::string sound = read_host_file(image);
  const RawLayout layout(sound);
  const size_t root_bin = entry_offset(sound, layout.root_start, "ROOT    BIN");
  const size_t dir_entry = entry_offset(sound, layout.root_start, "DIR        ");
  const uint16_t first = get16(sound, root_bin + 26), dir_cluster = get16(sound, dir_entry + 26);
  // Clusters are numbered from 2, hence the subtraction, and are 512 bytes on this disk. SUB's
  // entry lies in DIR's only cluster.
  const size_t sub_entry =
      entry_offset(sound, layout.data_start + (dir_cluster - 2) * 512, "SUB        ");
  const uint16_t second = fat_entry(sound, first), third = fat_entry(sound, second);
  // Confirms the chain first, second, third, end, so that each change below hits the link its case
  // names.
  ASSERT_EQ(fat_entry(sound, third), 0xFFF);

  auto read_root_bin = [](Volume& volume) {
    std::string data;
    return read_file(volume, {"ROOT.BIN"}, &data);
  };
  auto list_dir = [](Volume& volume) {
    std::vector<host::DirEntry> entries;
    return volume.list({"DIR"}, &entries);
  };
  // 1500 bytes need three clusters, which hold 1536, so a size of 1537 asks for a fourth. Cluster
  // 2000 is unused on this nearly empty disk, while 4000 and 0xFF0 (4080) lie past its last
  // cluster. The looping file chain does supply enough clusters for its size and must still be
  // refused.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::function<FsError(Volume&)> probe;
  } cases[] = {
      {"file chain looping back", [&](std::string& d) { set_fat_entry(d, third, first); },
       read_root_bin},
      {"file chain running into a free cluster",
       [&](std::string& d) { set_fat_entry(d, second, 2000); }, read_root_bin},
      {"file chain leaving the data area", [&](std::string& d) { set_fat_entry(d, second, 0xFF0); },
       read_root_bin},
      {"first cluster beyond the disk", [&](std::string& d) { put16(d, root_bin + 26, 4000); },
       read_root_bin},
      {"size beyond the chain", [&](std::string& d) { put16(d, root_bin + 28, 1537); },
       read_root_bin},
      {"directory chain looping on itself",
       [&](std::string& d) { set_fat_entry(d, dir_cluster, dir_cluster); }, list_dir},
      {"growing a looping directory",
       [&](std::string& d) { set_fat_entry(d, dir_cluster, dir_cluster); },
       [](Volume& volume) {
         // DIR has used only 4 of the 16 entries in its first cluster, yet the loop behind it must
         // still stop the creation.
         return write_file(volume, {"DIR", "NEW.TXT"}, "new");
       }},
      {"looking up through a looping directory",
       [&](std::string& d) { set_fat_entry(d, dir_cluster, dir_cluster); },
       [](Volume& volume) {
         std::string data;
         // In a sound DIR the missing NONE would give path_not_found; the loop takes precedence.
         return read_file(volume, {"DIR", "NONE", "X"}, &data);
       }},
      {"subdirectory at cluster 0, the root again",
       [&](std::string& d) { put16(d, dir_entry + 26, 0); }, list_dir},
      {"subdirectory at its parent's cluster",
       [&](std::string& d) { put16(d, sub_entry + 26, dir_cluster); },
       [](Volume& volume) {
         std::vector<host::DirEntry> entries;
         // SUB's entry leads back to DIR's own cluster, so listing it as it stands would show
         // DIR's contents as its own.
         return volume.list({"DIR", "SUB"}, &entries);
       }},
      {"writing below a subdirectory at its parent's cluster",
       [&](std::string& d) { put16(d, sub_entry + 26, dir_cluster); },
       [](Volume& volume) {
         // With that link each SUB contains itself, so a path could be as deep as one likes. The
         // write must stop before it alters DIR under another name.
         return write_file(volume, {"DIR", "SUB", "SUB", "NEW.TXT"}, "new");
       }},
  };
  for (const Case& c : cases) {
    std::string damaged = sound;
    c.damage(damaged);
    replace_contents(image, damaged);
    Mounted disk = mount(image);
    // Damage in a file or directory must not keep the volume from mounting; it shows when the
    // damaged part is used.
    ASSERT_NE(disk.volume, nullptr) << c.what;
    EXPECT_EQ(c.probe(*disk.volume), FsError::corrupt) << c.what;
    EXPECT_EQ(listing(*disk.volume, {}).size(), 2u) << c.what;  // the rest still reads
  }
}

// Findings of `after` that `before` did not have: what a change made worse.
std::string new_findings(const std::string& before, const std::string& after) {
  // Works line by line: a line that occurs anywhere in the old findings counts as known, and blank
  // lines never count as new.
  std::string worse;
  std::istringstream lines(after);
  for (std::string line; std::getline(lines, line);)
    if (before.find(line) == std::string::npos) worse += line + "\n";
  return worse;
}

// Two files of three clusters each, cross-linked by hand: replacing one must
// leave every cluster the other still reaches allocated.
TEST(Fat12Volume, ReplacingACrossLinkedFileFreesNoClusterTheOtherUses) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);
  replace_contents(dir.file("a.bin"), pattern(1500, 1));
  replace_contents(dir.file("b.bin"), pattern(1500, 2));
  const std::string on = " -i " + image + " ";
  ASSERT_EQ(
      test_support::run_mtools("mcopy" + on + dir.file("a.bin") + " " + dir.file("b.bin") + " ::"),
      0);
  const std::string sound = read_host_file(image);
  const RawLayout layout(sound);
  const size_t a_entry = entry_offset(sound, layout.root_start, "A       BIN");
  const size_t b_entry = entry_offset(sound, layout.root_start, "B       BIN");
  // The cases use these to build two kinds of link. Either B's entry points at A's first cluster,
  // or B's first cluster continues with A's second, so that B keeps one cluster of its own and
  // shares two.
  const uint16_t a_first = get16(sound, a_entry + 26), b_first = get16(sound, b_entry + 26);

  struct Case {
    const char* what;
    std::function<void(std::string&)> cross_link;
    const char* replaced;
    const char* kept;
  } cases[] = {
      {"sharing the whole chain", [&](std::string& d) { put16(d, b_entry + 26, a_first); }, "A.BIN",
       "B.BIN"},
      {"joining the other's chain, the other replaced",
       [&](std::string& d) { set_fat_entry(d, b_first, fat_entry(d, a_first)); }, "A.BIN", "B.BIN"},
      {"joining the other's chain, the joining one replaced",
       [&](std::string& d) { set_fat_entry(d, b_first, fat_entry(d, a_first)); }, "B.BIN", "A.BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = sound;
    c.cross_link(damaged);
    replace_contents(image, damaged);
    const std::string findings_before = fsck_findings(image);
    // Makes sure that fsck sees the planted cross-link, as the comparison afterwards would
    // otherwise prove nothing.
    ASSERT_NE(findings_before.find("share clusters"), std::string::npos) << findings_before;
    // Taken from the damaged image, because B may by now read as A's data in whole or in part and
    // no longer match its original pattern.
    const std::string kept = mtools_read(image, std::string("::/") + c.kept);
    const std::string replacement = pattern(2000, 3);
    {
      Mounted disk = mount(image);
      ASSERT_NE(disk.volume, nullptr);
      // 2000 bytes need four new clusters. If a shared cluster were wrongly freed, it could be
      // handed out again while the kept file still reaches it.
      ASSERT_EQ(write_file(*disk.volume, {c.replaced}, replacement), FsError::none);
    }
    // The damaged image already has findings, such as clusters B no longer reaches, so only
    // additional ones count.
    EXPECT_EQ(new_findings(findings_before, fsck_findings(image)), "");
    EXPECT_TRUE(mtools_read(image, std::string("::/") + c.kept) == kept);
    EXPECT_TRUE(mtools_read(image, std::string("::/") + c.replaced) == replacement);
  }
}

// Each case but the last spoils a single boot sector field of a sound image, so the refusal is due
// to that field.
TEST(Fat12Volume, BootSectorsThatDescribeNoFat12VolumeDoNotMount) {
  struct Case {
    const char* what;
    uint32_t kb;
    size_t offset;
    // Multi-byte values are little-endian: 0x0B41 is 2881 sectors on a disk of 2880. 33 sectors
    // are just enough for one reserved sector, 18 of tables and 14 of root directory, with none
    // left for data. One table sector has room for 341 entries, far too few, and one sector per
    // cluster on the 2880 KB disk gives more clusters than FAT12 can number.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"1024-byte sectors", 1440, 11, {0x00, 0x04}},
      {"no sectors per cluster", 1440, 13, {0}},
      {"3 sectors per cluster", 1440, 13, {3}},
      {"no reserved sector", 1440, 14, {0, 0}},
      {"no allocation table", 1440, 16, {0}},
      {"three allocation tables", 1440, 16, {3}},
      {"no root directory", 1440, 17, {0, 0}},
      {"more sectors than the medium", 1440, 19, {0x41, 0x0B}},
      {"no data area", 1440, 19, {33, 0}},
      {"allocation table too small", 1440, 22, {1, 0}},
      {"too many clusters for FAT12", 2880, 13, {1}},
      {"all zero", 1440, 0, std::vector<uint8_t>(512)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string image = dir.file(std::to_string(c.kb) + ".img");
    // An image is made only for the first case of its size; later cases reuse the file, which each
    // round restores.
    if (read_host_file(image).empty()) {
      ASSERT_TRUE(test_support::make_fat_image(image, c.kb));
    }
    const std::string sound = read_host_file(image);
    std::string damaged = sound;
    damaged.replace(c.offset, c.bytes.size(), std::string(c.bytes.begin(), c.bytes.end()));
    replace_contents(image, damaged);
    std::string message;
    // Opening must succeed whatever the boot sector says. Only mounting interprets it, and there
    // the refusal is expected.
    auto floppy = host::FloppyImage::open(image, false, &message);
    ASSERT_NE(floppy, nullptr) << message;
    FsError error = FsError::none;
    EXPECT_EQ(host::mount_fat12(*floppy, &error), nullptr) << c.what;
    EXPECT_EQ(error, FsError::corrupt) << c.what;
    // Closed before the sound bytes are put back for the next case.
    floppy.reset();
    replace_contents(image, sound);
  }
}

// A file whose clusters lie together reaches the medium in as few writes as
// the safe order allows: its data in one, both FAT copies in one, its entry;
// a replaced file's old chain is freed by one more FAT write once its new
// entry is durable.
TEST(Fat12Volume, ContiguousFileReachesTheMediumInOneWritePerStage) {
  TempDir dir;
  const std::string blank = read_host_file(make_image(dir, 1440));
  const std::string image = dir.file("disk.img");
  // 20380 bytes fill 39 clusters and part of a 40th, enough that writing cluster by cluster would
  // far exceed the expected counts.
  const std::string data = pattern(40 * 512 - 100, 5);
  struct Case {
    const char* what;
    bool replacing;
    int writes;
  } cases[] = {{"a new file", false, 3}, {"a replaced file", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases start from the blank disk, so the free clusters lie together.
    replace_contents(image, blank);
    if (c.replacing) {
      Mounted disk = mount(image);
      ASSERT_NE(disk.volume, nullptr);
      ASSERT_EQ(write_file(*disk.volume, {"FILE.BIN"}, "old"), FsError::none);
    }
    // Mounting happens inside the counted work, so a write made by mounting alone would show in
    // the count. The data is passed in one call, unlike in write_file, and a failed step simply
    // returns and leaves the checks below to notice.
    const int writes = test_support::count_writes([&] {
      Mounted disk = mount(image);
      std::unique_ptr<host::FileWriter> writer;
      if (!disk.volume ||
          disk.volume->create_file({"FILE.BIN"}, data.size(), when, &writer) != FsError::none)
        return;
      if (writer->write({reinterpret_cast<const uint8_t*>(data.data()), data.size()}) ==
              FsError::none &&
          writer->commit() == FsError::none)
        disk.volume->flush();
    });
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(fsck_findings(image), "");
    EXPECT_EQ(mtools_read(image, "::/FILE.BIN"), data);
  }
}

// On a block device the host keeps what was written in its own cache. A
// verify reads the medium itself: a sector changed beneath that cache (here
// through the image file behind a loop device, as a sector gone bad would be)
// shows to the verify, while an ordinary read still gets the cached bytes.
TEST(Fat12Volume, VerifyOnABlockDeviceReadsTheMediumItself) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);
  test_support::LoopDevice device(image);
  // Attaching a loop device depends on the host, so its absence skips the test and does not fail
  // it.
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string data = pattern(3000, 4);
  Mounted disk = mount(device.path());
  ASSERT_NE(disk.volume, nullptr);
  ASSERT_TRUE(disk.image->is_block_device());
  ASSERT_EQ(write_file(*disk.volume, {"FILE.BIN"}, data), FsError::none);
  ASSERT_EQ(disk.volume->flush(), FsError::none);

  // Change the file's second sector on the medium behind the device.
  std::string medium = read_host_file(image);
  const RawLayout layout(medium);
  const uint16_t first = get16(medium, entry_offset(medium, layout.root_start, "FILE    BIN") + 26);
  // The file starts at its first cluster; 512 more reaches its second sector and 7 more a byte
  // inside it, which makes this byte 519 of the file.
  const size_t changed_at = layout.data_start + (first - 2) * 512 + 512 + 7;
  // Subtracting 519 leads back to the start of the file. The comparison also shows that its
  // clusters lie together, without which the offset above would point into something else.
  ASSERT_TRUE(medium.substr(changed_at - 519, data.size()) == data)
      << "the data reached the medium";
  // Inverting the byte makes sure it differs, whatever value it had.
  medium[changed_at] = static_cast<char>(~medium[changed_at]);
  replace_contents(image, medium);

  // If the ordinary read already shows the change, the cache no longer hides the medium and the
  // two kinds of read cannot be told apart.
  if (read_file(*disk.volume, {"FILE.BIN"}) != data) GTEST_SKIP() << "the host dropped its cache";
  std::unique_ptr<host::FileReader> verify;
  ASSERT_EQ(disk.volume->open_verify({"FILE.BIN"}, &verify), FsError::none);
  std::string read_back(data.size(), '\0');
  size_t got = 0;
  ASSERT_EQ(verify->read(0, {reinterpret_cast<uint8_t*>(read_back.data()), read_back.size()}, &got),
            FsError::none);
  ASSERT_EQ(got, data.size());
  // The verify must return what the image holds now, including the changed byte, and not what was
  // written.
  EXPECT_TRUE(read_back == medium.substr(changed_at - 519, data.size()));
  EXPECT_NE(read_back[519], data[519]);
}

// Kills a process doing every kind of change before each of its writes in
// turn: the image never shows worse than lost clusters, and each file is
// either as it was or complete.
TEST(Fat12Volume, KilledAtAnyWriteLeavesAtMostLostClusters) {
  TempDir dir;
  const std::string image = make_image(dir, 1440);
  const std::string old_data = pattern(2500, 1), new_data = pattern(1200, 2),
                    grown = pattern(600, 3);
  {
    Mounted disk = mount(image);
    ASSERT_NE(disk.volume, nullptr);
    ASSERT_EQ(write_file(*disk.volume, {"OLD.BIN"}, old_data), FsError::none);
    // Two dot entries and 14 files fill each cluster, so the later GROWN.BIN and SUB both force
    // their directory to grow, one for a file and one for a directory.
    for (const char* full : {"FULL1", "FULL2"}) {  // one cluster each, full
      ASSERT_EQ(disk.volume->make_directory({full}, when), FsError::none);
      for (int i = 0; i < 14; ++i)
        ASSERT_EQ(write_file(*disk.volume, {full, "E" + std::to_string(i)}, ""), FsError::none);
    }
  }
  const std::string start = read_host_file(image);
  // Mounts the image itself, since it is the work that gets killed, and ignores the results of its
  // steps; the state of the image is judged afterwards.
  auto work = [&] {
    std::string message;
    auto floppy = host::FloppyImage::open(image, false, &message);
    FsError error = FsError::none;
    auto volume = floppy ? host::mount_fat12(*floppy, &error) : nullptr;
    if (!volume) return;
    write_file(*volume, {"OLD.BIN"}, new_data);
    write_file(*volume, {"FULL1", "GROWN.BIN"}, grown);
    volume->make_directory({"FULL2", "SUB"}, when);
    volume->make_directory({"TOP"}, when);
    volume->flush();
  };
  bool finished = false;
  // Each round stops one write later, until the work runs to its end without reaching the chosen
  // write. The bound of 100 keeps a run that never finishes from looping for ever.
  for (int write_number = 1; !finished && write_number < 100; ++write_number) {
    // Every round begins from the same bytes, so what is found afterwards comes from this round's
    // kill alone.
    replace_contents(image, start);
    finished = test_support::run_killed_before_write(write_number, work);
    // Lost clusters are tolerable.
    EXPECT_EQ(test_support::worse_than_lost_clusters(image), "")
        << "killed before write " << write_number;

    Mounted disk = mount(image);
    ASSERT_NE(disk.volume, nullptr);
    std::string data;
    ASSERT_EQ(read_file(*disk.volume, {"OLD.BIN"}, &data), FsError::none);
    // A mixture of both or a shortened file is not allowed: the switch from old to new has to
    // happen in a single write.
    EXPECT_TRUE(data == old_data || data == new_data) << "killed before write " << write_number;
    const FsError error = read_file(*disk.volume, {"FULL1", "GROWN.BIN"}, &data);
    // The new file may be missing altogether, but once its entry can be found, its data must be
    // complete.
    EXPECT_TRUE(error == FsError::not_found || (error == FsError::none && data == grown))
        << "killed before write " << write_number;
  }
  // Reaching the bound instead would mean that some later writes were never tried. The checks
  // below examine the round that ran undisturbed, so here not even lost clusters are accepted.
  ASSERT_TRUE(finished);
  EXPECT_EQ(fsck_findings(image), "");
  EXPECT_EQ(mtools_read(image, "::/OLD.BIN"), new_data);
  EXPECT_EQ(mtools_read(image, "::/FULL1/GROWN.BIN"), grown);
  // OLD.BIN, the two full directories with their 28 files, GROWN.BIN, SUB and TOP make 34.
  EXPECT_EQ(mtools_tree(image).size(), 34u);
}

}  // namespace
