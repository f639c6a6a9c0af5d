#pragma once
// Peer tools (dosfstools, mtools) on FAT diskette images: making them and
// checking what a test wrote, independently of the code under test.
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Formats a new image file of a standard diskette size, `kb` from 160 to
// 2880, laid out as DOS formats that size. False when mkfs.fat fails.
bool make_fat_image(const std::string& path, uint32_t kb);

// Runs an mtools command line ("mmd -i IMAGE ::/DIR"); its exit status.
int run_mtools(const std::string& command_line);

// Every path on the image, sorted: "::/DIR/" for a directory, "::/DIR/FILE"
// for a file, in the case mtools shows.
std::vector<std::string> mtools_tree(const std::string& image);

// The bytes of `path` ("::/DIR/FILE") on the image.
std::string mtools_read(const std::string& image, const std::string& path);

// Free bytes on the image as mtools counts them.
uint64_t mtools_free_bytes(const std::string& image);

// The bytes of the image with the times and dates of every directory entry
// zeroed: two runs that wrote the same things at different moments give the
// same result. Follows the directory tree from the root as the boot sector
// lays it out; "" when the file cannot be read.
std::string image_without_entry_times(const std::string& image);

// What `fsck.fat -n` finds wrong, one finding a line; "" for a sound image.
std::string fsck_findings(const std::string& image);
// The same less lost clusters, which an interrupted write may leave.
std::string worse_than_lost_clusters(const std::string& image);

}  // namespace test_support
