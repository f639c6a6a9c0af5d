// The Windows home's media through the core's interfaces: image files,
// the device path (whole aligned sectors, as \\.\A: takes them) tried on an
// image file, medium identities and folders as file trees.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "platform/host/media/block_medium.h"
#include "platform/host/media/file_tree.h"
#include "platform/host/media/medium_identity.h"
#include "platform/host/windows/diskette_device.h"
#include "platform/host/windows/win32_block_medium.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own under the system's temporary folder and removes it
// afterwards. The media and trees are locals of the test bodies, so their handles are closed
// before the destructor deletes the files they had open.
class Win32MediaTest : public testing::Test {
 protected:
  Win32MediaTest() {
    // The process id keeps apart test programs running at the same time, and the counter keeps
    // apart the tests within one process.
    folder_ = fs::temp_directory_path() / ("vorka-media-" + std::to_string(GetCurrentProcessId()) +
                                           "-" + std::to_string(++made_));
    fs::create_directories(folder_);
  }
  ~Win32MediaTest() override {
    // With an error code, remove_all does not throw for files that cannot be deleted; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Builds the path and creates nothing, so it also serves for names that are meant to be missing.
  std::string file(const std::string& name) const { return (folder_ / name).string(); }

  // A file of `bytes` counting up, so that every offset holds its own value.
  std::string counting_image(const std::string& name, size_t bytes) {
    std::vector<uint8_t> data(bytes);
    // The multiples of 7 repeat every 256 bytes and would by themselves make all 512-byte sectors
    // alike. Adding i / 512 raises each sector by one over the sector before: offset 0 holds 0,
    // offset 512 holds 1. Data read from or written to a neighbouring sector therefore shows.
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), bytes);
    return file(name);
  }

  // Reads through a separate handle, so it shows what is in the file and not what a medium under
  // test believes is there. A file that cannot be opened gives an empty vector.
  static std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
  static inline int made_ = 0;
};

TEST_F(Win32MediaTest, AnImageIsReadWrittenAndKeptFromASecondMachine) {
  const std::string path = counting_image("a.img", 8192);
  std::string error;
  std::unique_ptr<BlockMedium> medium = open_diskette_medium(path, false, &error);
  ASSERT_TRUE(medium) << error;
  EXPECT_EQ(medium->size_bytes(), 8192u);
  EXPECT_TRUE(medium->writable());
  ASSERT_TRUE(medium->take_exclusive(&error)) << error;

  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  // Three bytes of data go to 1000 to 1002 and 600 zeros follow at 1003 to 1602, so 1603 is the
  // first byte that must keep its old value.
  ASSERT_EQ(medium->write(1000, data, 3, 600), FsError::none);
  ASSERT_EQ(medium->sync(), FsError::none);
  std::vector<uint8_t> expected = read_all(path);
  uint8_t back[8] = {};
  // Starts one byte before the write, so the eight bytes cover an untouched one, the three of data
  // and the first four zeros.
  ASSERT_EQ(medium->read(999, 8, back), FsError::none);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 8),
            std::vector<uint8_t>(expected.begin() + 999, expected.begin() + 1007));
  EXPECT_EQ(expected[1000], 0xAA);
  EXPECT_EQ(expected[1003], 0);
  EXPECT_EQ(expected[1602], 0);
  EXPECT_NE(expected[1603], 0);  // past the zeros, as it was
  // The image ends at 8192, so two of these four bytes lie beyond it. A medium reports a fault for
  // such a read and does not return a shorter one.
  EXPECT_EQ(medium->read(8190, 4, back), FsError::read_fault);

  // Another machine can open it, but not take it.
  std::unique_ptr<BlockMedium> second = open_diskette_medium(path, false, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_FALSE(second->take_exclusive(&error));
  EXPECT_EQ(error, path + " is in use by another program");
  // Destroying the first medium gives up its hold. The second, opened while the file was still
  // held, can then take it without being opened again.
  medium.reset();
  EXPECT_TRUE(second->take_exclusive(&error)) << error;
}

TEST_F(Win32MediaTest, AReadOnlyFileIsWriteProtectedUntilItIsMadeWritable) {
  const std::string path = counting_image("ro.img", 4096);
  ASSERT_TRUE(SetFileAttributesW(fs::path(path).c_str(), FILE_ATTRIBUTE_READONLY));
  // Tries whether the attribute really stops this user from writing. Where it does not, the medium
  // could be writable from the start and the checks below would not apply.
  const HANDLE writer =
      CreateFileW(fs::path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (writer != INVALID_HANDLE_VALUE) {
    CloseHandle(writer);
    // Windows refuses to delete a file marked read-only, so the mark comes off before the test is
    // left early.
    SetFileAttributesW(fs::path(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this user may write a read-only file (wine run as root)";
  }
  std::string error;
  std::unique_ptr<BlockMedium> medium = open_diskette_medium(path, false, &error);
  ASSERT_TRUE(medium) << error;
  ASSERT_TRUE(medium->take_exclusive(&error)) << error;
  EXPECT_FALSE(medium->writable());
  const uint8_t data[1] = {1};
  EXPECT_EQ(medium->write(0, data, 1, 0), FsError::write_fault);
  // Trying does not change the file's attribute: it fails as long as the file is read-only, and
  // succeeds on the same medium once the attribute is cleared.
  EXPECT_FALSE(medium->try_writable());
  ASSERT_TRUE(SetFileAttributesW(fs::path(path).c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(medium->try_writable());
  EXPECT_EQ(medium->write(0, data, 1, 0), FsError::none);
  // The lock moved with it.
  std::unique_ptr<BlockMedium> second = open_diskette_medium(path, false, &error);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->take_exclusive(&error));
}

TEST_F(Win32MediaTest, OnlyFilesAndDevicesAreDisketteMedia) {
  std::string error;
  fs::create_directory(file("folder"));
  EXPECT_FALSE(open_diskette_medium(file("folder"), false, &error));
  EXPECT_EQ(error, file("folder") + ": not a diskette image (neither a file nor a device)");
  EXPECT_FALSE(open_diskette_medium(file("missing.img"), false, &error));
  // Compares the path and the colon with its space, but not the reason after them.
  EXPECT_EQ(error.substr(0, file("missing.img").size() + 2), file("missing.img") + ": ");
  EXPECT_FALSE(open_cd_medium(file("missing.iso")));
}

// Windows renames nothing over a file open without FILE_SHARE_DELETE, but
// another program may cut it short, or the name may be given to another.
TEST_F(Win32MediaTest, AFileCutShortOrAnotherNameIsAChangedMedium) {
  const std::string path = counting_image("c.img", 4096);
  std::string error;
  std::unique_ptr<BlockMedium> medium = open_diskette_medium(path, false, &error);
  ASSERT_TRUE(medium) << error;
  EXPECT_FALSE(medium->changed_at(path));
  // The other file has the same length and the same bytes, so the change must be seen from which
  // file the name leads to, not from size or contents.
  EXPECT_TRUE(medium->changed_at(counting_image("other.img", 4096)));
  EXPECT_TRUE(medium->changed_at(file("missing.img")));
  // This open succeeds only if the medium's own handle shares the file for writing, which is how
  // another program comes to be able to shorten it.
  const HANDLE other =
      CreateFileW(fs::path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LARGE_INTEGER half;
  // Cuts the file from 4096 bytes to 2048. The name still leads to the same file, so its length is
  // what gives the change away.
  half.QuadPart = 2048;
  ASSERT_TRUE(SetFilePointerEx(other, half, nullptr, FILE_BEGIN) && SetEndOfFile(other));
  CloseHandle(other);
  EXPECT_TRUE(medium->changed_at(path));
}

// A device is read and written in whole aligned sectors; on an image file
// opened the same way, a write of any bytes keeps the rest of its sectors.
TEST_F(Win32MediaTest, TheDevicePathWritesWholeSectorsAndKeepsTheirOtherBytes) {
  const std::string path = counting_image("device.img", 16 * 512);
  const std::vector<uint8_t> before = read_all(path);
  std::string error;
  std::unique_ptr<Win32BlockMedium> device = open_image_as_device(path, 512, &error);
  ASSERT_TRUE(device) << error;
  struct Write {
    uint64_t offset;
    size_t data_bytes, zero_bytes;
  };
  // Neighbouring writes share sectors: 700 to 709 and 1020 to 1023 are both in sector 1, so the
  // later write must keep what the earlier one put there. The fourth covers 1500 to 3599,
  // beginning inside sector 2 and ending inside sector 7, with both edges to be preserved.
  const Write writes[] = {
      {0, 512, 0},        // one whole sector
      {700, 10, 0},       // inside a sector
      {1020, 8, 0},       // across two
      {1500, 100, 2000},  // data and zeros over five sectors
      {4096, 0, 1024},    // zeros alone, aligned
      {8191, 1, 0},       // the last byte
  };
  std::vector<uint8_t> expected = before;
  // Each write's bytes count up from a different start (0x40, 0x51, 0x62 and so on), so data from
  // one write cannot pass for that of another.
  uint8_t value = 0x40;
  for (const Write& w : writes) {
    SCOPED_TRACE(w.offset);
    std::vector<uint8_t> data(w.data_bytes);
    std::iota(data.begin(), data.end(), value);
    value = static_cast<uint8_t>(value + 0x11);
    // For the write of zeros alone the vector is empty and data() may be null, so the zeros have
    // to be written without touching the data pointer.
    ASSERT_EQ(device->write(w.offset, data.data(), w.data_bytes, w.zero_bytes), FsError::none);
    std::copy(data.begin(), data.end(), expected.begin() + static_cast<ptrdiff_t>(w.offset));
    std::fill_n(expected.begin() + static_cast<ptrdiff_t>(w.offset + w.data_bytes), w.zero_bytes,
                0);
  }
  ASSERT_EQ(device->sync(), FsError::none);
  // Reads need not be aligned either: 511 with 2 bytes takes the last byte of sector 0 and the
  // first of sector 1, and 1499 begins one byte before the fourth write.
  for (const auto& [offset, bytes] :
       std::vector<std::pair<uint64_t, size_t>>{{0, 8192}, {3, 1}, {511, 2}, {1499, 2003}}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> got(bytes);
    ASSERT_EQ(device->read(offset, bytes, got.data()), FsError::none);
    EXPECT_EQ(got, std::vector<uint8_t>(expected.begin() + static_cast<ptrdiff_t>(offset),
                                        expected.begin() + static_cast<ptrdiff_t>(offset + bytes)));
  }
  // The device is closed first, then the file is compared as a whole. That includes its length, so
  // padding a write to full sectors must not make the image longer.
  device.reset();
  EXPECT_EQ(read_all(path), expected);
}

// A device prefix is not enough: a further backslash after it makes the path a file's, and the
// bare prefix names nothing.
TEST(DiskettePathsTest, DevicesAreNamesWithNoFolderAfterThePrefix) {
  const std::pair<const char*, bool> cases[] = {
      {"\\\\.\\A:", true},
      {"\\\\.\\PhysicalDrive1", true},
      {"\\\\?\\Volume{5e1f2b43-0000-0000-0000-100000000000}", true},
      {"\\\\?\\C:\\images\\V1.img", false},
      {"\\\\.\\", false},
      {"\\\\server\\share\\V1.img", false},
      {"A:", false},
      {"C:\\V1.img", false},
  };
  for (const auto& [path, device] : cases) EXPECT_EQ(is_device_path(path), device) << path;
}

TEST_F(Win32MediaTest, OneMediumByAnyOfItsNamesIsOneIdentity) {
  const std::string path = counting_image("same.img", 512);
  const std::string other = counting_image("other.img", 512);
  // A hard link is a second name for the same file, so the identity cannot be taken from the
  // path's text.
  ASSERT_TRUE(CreateHardLinkW(fs::path(file("link.img")).c_str(), fs::path(path).c_str(), nullptr));
  const std::string identity = medium_identity(path);
  // Two empty identities would compare equal, so the comparisons below mean something only once
  // this one is known to hold text.
  ASSERT_FALSE(identity.empty());
  EXPECT_EQ(medium_identity(file("link.img")), identity);
  EXPECT_EQ(medium_identity(folder_.string() + "\\.\\same.img"), identity);
  EXPECT_NE(medium_identity(other), identity);
  EXPECT_EQ(medium_identity(file("missing.img")), "");
  EXPECT_FALSE(medium_identity(folder_.string()).empty());
  // A drive by either spelling of its device.
  EXPECT_EQ(medium_identity("\\\\.\\a:"), medium_identity("\\\\.\\A:"));
}

TEST_F(Win32MediaTest, AFolderIsATreeOfItsFiles) {
  fs::create_directories(file("tree/sub"));
  counting_image("tree/sub/data.bin", 1000);
  std::string error;
  std::unique_ptr<FileTree> tree = open_file_tree(file("tree"), &error);
  ASSERT_TRUE(tree) << error;
  std::unique_ptr<TreeDirectory> root = tree->open_root();
  ASSERT_TRUE(root);
  std::vector<std::string> names;
  // Lists the folder's direct entries: data.bin further down is left out, and so are the "." and
  // ".." that Windows reports.
  ASSERT_EQ(root->names(&names), FsError::none);
  EXPECT_EQ(names, std::vector<std::string>{"sub"});
  EXPECT_EQ(root->status("sub").kind, TreeKind::directory);
  EXPECT_EQ(root->status("missing").kind, TreeKind::absent);

  std::unique_ptr<TreeDirectory> sub;
  ASSERT_EQ(root->open_directory("sub", &sub), FsError::none);
  const TreeStatus data = sub->status("data.bin");
  EXPECT_EQ(data.kind, TreeKind::file);
  EXPECT_EQ(data.size_bytes, 1000u);
  EXPECT_NE(data.inode, root->status("sub").inode);
  std::unique_ptr<FileReader> reader;
  ASSERT_EQ(sub->open_file("data.bin", &reader), FsError::none);
  uint8_t bytes[2000];
  size_t got = 0;
  // Unlike a medium, a file's reader gives what there is: from 990 in a file of 1000 bytes, 10
  // bytes and no error, though the buffer holds 2000.
  ASSERT_EQ(reader->read(990, bytes, &got), FsError::none);
  EXPECT_EQ(got, 10u);
  // A name that cannot be opened as a file is not_found, even when a folder has it; a missing
  // folder is path_not_found.
  EXPECT_EQ(sub->open_file("missing", &reader), FsError::not_found);
  EXPECT_EQ(root->open_file("sub", &reader), FsError::not_found);
  EXPECT_EQ(root->open_directory("missing", &sub), FsError::path_not_found);

  // A new file: written, dated, then renamed into place, never over another.
  std::unique_ptr<TreeFileWriter> writer;
  ASSERT_EQ(root->create_file("new.tmp", &writer), FsError::none);
  const uint8_t text[] = {'h', 'i'};
  ASSERT_EQ(writer->write(text), FsError::none);
  constexpr std::time_t when = 805000000;  // 1995
  ASSERT_EQ(writer->finish(when), FsError::none);
  EXPECT_EQ(root->create_file("new.tmp", &writer), FsError::exists);
  ASSERT_EQ(root->make_directory("made", when), FsError::none);
  EXPECT_EQ(root->status("made").modified, when);
  // The refused rename must leave new.tmp where it was, because the next step renames it again.
  EXPECT_EQ(root->rename("new.tmp", "sub", false), FsError::access_denied);
  ASSERT_EQ(root->rename("new.tmp", "NEW.TXT", false), FsError::none);
  const TreeStatus made = root->status("NEW.TXT");
  EXPECT_EQ(made.kind, TreeKind::file);
  EXPECT_EQ(made.size_bytes, 2u);
  // The date given to finish must outlast the rename.
  EXPECT_EQ(made.modified, when);
  uint64_t available = 0;
  EXPECT_TRUE(root->available_bytes(&available));
  EXPECT_GT(available, 0u);
  EXPECT_EQ(root->sync(), FsError::none);

  EXPECT_FALSE(tree->process_ended(tree->process_id()));
  EXPECT_FALSE(open_file_tree(file("tree/sub/data.bin"), &error));
  EXPECT_FALSE(open_file_tree(file("missing"), &error));
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST_F(Win32MediaTest, ALinkIsFollowedOnlyInsideTheTree) {
  fs::create_directories(file("tree/sub"));
  fs::create_directories(file("outside"));
  counting_image("tree/sub/data.bin", 100);
  counting_image("outside/secret.bin", 100);
  // The targets are written as full paths, so whether a link stays inside the tree must be judged
  // by where it leads, not by whether its target is relative.
  const std::pair<const char*, const char*> links[] = {
      {"tree/in.bin", "tree/sub/data.bin"},
      {"tree/out.bin", "outside/secret.bin"},
      {"tree/broken.bin", "tree/missing.bin"},
  };
  // Wine says it made them, and makes none.
  for (const auto& [link, target] : links)
    if (!CreateSymbolicLinkW(fs::path(file(link)).c_str(), fs::path(file(target)).c_str(), 0) ||
        GetFileAttributesW(fs::path(file(link)).c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
  if (!CreateSymbolicLinkW(fs::path(file("tree/out")).c_str(), fs::path(file("outside")).c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      GetFileAttributesW(fs::path(file("tree/out")).c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no symbolic links to folders here";
  std::string error;
  std::unique_ptr<FileTree> tree = open_file_tree(file("tree"), &error);
  ASSERT_TRUE(tree) << error;
  std::unique_ptr<TreeDirectory> root = tree->open_root();
  // Status describes the target, with its kind and its 100 bytes, and sets the link flag besides.
  const TreeStatus in = root->status("in.bin");
  EXPECT_EQ(in.kind, TreeKind::file);
  EXPECT_TRUE(in.link);
  EXPECT_EQ(in.size_bytes, 100u);
  EXPECT_EQ(root->status("out.bin").kind, TreeKind::link_out);
  EXPECT_EQ(root->status("out").kind, TreeKind::link_out);
  EXPECT_EQ(root->status("broken.bin").kind, TreeKind::link_broken);
  std::unique_ptr<FileReader> reader;
  EXPECT_EQ(root->open_file("in.bin", &reader), FsError::none);
  // A link that leads out has a status of its own, but opening it fails with the same error as a
  // missing name; the same goes for the linked folder below.
  EXPECT_EQ(root->open_file("out.bin", &reader), FsError::not_found);
  std::unique_ptr<TreeDirectory> out;
  EXPECT_EQ(root->open_directory("out", &out), FsError::path_not_found);
}

}  // namespace
}  // namespace host
