// What the machine says of a CD that does not hold \WORKSHOP\VORKA.
#include "platform/host/machine/cd_notice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/media/host_directory_volume.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The notice is judged from the opened volume, while the folder to give is searched from the host
// path, both downwards and upwards. From /parent/cd/WORKSHOP/VORKA/SUB it climbs to /parent/cd.
// From the root it finds mixed before parent, by name. /empty gets no suggestion, because the
// folders beside it are not looked into.
TEST(CdNotice, NamesTheFolderToGiveWhereOneIsNear) {
  test_support::TempDir dir;
  const std::string root = dir.path();
  fs::create_directories(root + "/parent/cd/WORKSHOP/VORKA/SUB");
  fs::create_directories(root + "/mixed/cd/workshop/Vorka");  // DOS finds names in any case
  fs::create_directories(root + "/empty");
  struct Case {
    std::string given, notice, folder_to_give;
  } cases[] = {
      {root + "/parent/cd", "", ""},
      {root + "/mixed/cd", "", ""},
      {root + "/parent", "holds no \\WORKSHOP\\VORKA", root + "/parent/cd"},  // one level too high
      {root + "/mixed", "holds no \\WORKSHOP\\VORKA", root + "/mixed/cd"},
      {root, "holds no \\WORKSHOP\\VORKA", root + "/mixed/cd"},  // two levels, the first in order
      {root + "/parent/cd/WORKSHOP", "holds no \\WORKSHOP\\VORKA", root + "/parent/cd"},
      {root + "/parent/cd/WORKSHOP/VORKA/SUB/", "holds no \\WORKSHOP\\VORKA", root + "/parent/cd"},
      {root + "/empty", "holds no \\WORKSHOP\\VORKA", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<host::Volume> volume = host::open_host_directory(c.given, false, &error);
    ASSERT_NE(volume, nullptr) << error;
    EXPECT_EQ(host::cd_notice(*volume), c.notice) << c.given;
    // An empty notice means the CD is good, so there is no folder to suggest and the search is not
    // tested.
    if (!c.notice.empty()) {
      EXPECT_EQ(host::cd_folder_to_give(c.given), c.folder_to_give) << c.given;
    }
  }
}

}  // namespace
