// Media never take the place of a standard handle, even when the process was
// started with one closed.
#include "platform/host/terminal/standard_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/host/media/floppy_image.h"
#include "platform/host/media/host_directory_volume.h"
#include "support/fat_image_tools.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Standard input and output closed for the life of the object, then put
// back (standard error stays, for the test's own messages).
class StandardHandlesClosed {
 public:
  StandardHandlesClosed() {
    std::fflush(stdout);
    for (int fd : {0, 1}) {
      saved_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      close(fd);
    }
  }
  ~StandardHandlesClosed() {
    for (int fd : {0, 1}) {
      dup2(saved_[fd], fd);
      close(saved_[fd]);
    }
  }
  // A medium may walk its folders through a low descriptor; it must never
  // hold a file there, which a write could reach.
  static bool hold_no_file() {
    for (int fd : {0, 1}) {
      struct stat status {};
      if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return false;
    }
    return true;
  }

 private:
  int saved_[2];
};

TEST(StandardHandles, MediaOpenedWhileTheyAreClosedNeverTakeTheirPlace) {
  TempDir dir;
  const std::string image = dir.file("a.img");
  ASSERT_TRUE(test_support::make_fat_image(image, 360));
  const uint8_t sector[512] = {0xF6};
  std::string error;
  // A folder holds a descriptor of its own from the start; its files are
  // opened as they are written.
  const std::unique_ptr<host::Volume> folder = host::open_host_directory(dir.path(), true, &error);
  ASSERT_TRUE(folder) << error;
  struct Case {
    const char* medium;
    // Opens the medium and writes to it; true when that worked and, while
    // the medium was open, descriptors 0 and 1 held none of its files.
    std::function<bool()> open_and_write;
  } cases[] = {
      {"image file",
       [&] {
         const auto floppy = host::FloppyImage::open(image, false, &error);
         return floppy && floppy->write_sectors(700, 1, sector) == host::FsError::none &&
                StandardHandlesClosed::hold_no_file();
       }},
      {"write-protected image file",
       [&] {
         return host::FloppyImage::open(image, true, &error) != nullptr &&
                StandardHandlesClosed::hold_no_file();
       }},
      {"file on a folder diskette",
       [&] {
         std::unique_ptr<host::FileWriter> writer;
         return folder->create_file({"NEW.TXT"}, 1, {}, &writer) == host::FsError::none &&
                writer->write(std::span(sector, 1)) == host::FsError::none &&
                StandardHandlesClosed::hold_no_file();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    bool sound = false;
    {
      const StandardHandlesClosed closed;  // gtest writes its findings to standard output
      sound = c.open_and_write();
    }
    EXPECT_TRUE(sound);
  }
}

}  // namespace
