// ./demo as a new user runs it: a key at each prompt and nothing else, then
// the diskettes where it says they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fat_image_tools.h"
#include "support/run_command.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

TEST(Demo, BuildsTheThreeDiskettesWithAKeyAtEachPromptAndSaysWhereTheyAre) {
  // The script in a folder of its own, over the programs of this build; the
  // packages are the installation's concern, so their step does nothing here.
  TempDir work;
  fs::copy_file(std::string(VORKA_SOURCE_DIR) + "/demo", work.file("demo"));
  fs::create_directories(work.file("tools"));
  std::ofstream(work.file("tools/install-packages")) << "#!/bin/sh\nexit 0\n";
  fs::permissions(work.file("tools/install-packages"), fs::perms::owner_all, fs::perm_options::add);
  fs::create_directories(work.file("build"));
  fs::create_symlink(VORKA_BUILDER_EXE, work.file("build/vorka-builder"));
  fs::create_symlink(std::string(VORKA_BINARY_DIR) + "/make-sample-cd",
                     work.file("build/make-sample-cd"));

  test_support::TmuxSession pane("cd " + test_support::shell_quote(work.path()) + " && ./demo", 100,
                                 30);
  ASSERT_TRUE(pane.wait_for("Drive Letter for Ostrel's SDK CD:")) << pane.capture();
  pane.send_keys("d");
  pane.send_keys("a");
  // No Ctrl-F4: the key at each prompt puts the next image in.
  for (const char* prompt : {"Press any Key when ready", "next key inserts VORKA2.img",
                             "next key inserts VORKA3.img", "Please any key to exit"}) {
    ASSERT_TRUE(pane.wait_for(prompt)) << pane.capture();
    pane.send_keys("Enter", false);
  }
  ASSERT_TRUE(pane.wait_for(
      "Done. The three diskettes are in demo-output/: VORKA1.img, VORKA2.img, VORKA3.img"))
      << pane.capture();

  const std::string cd = work.file("demo-output/sample-cd");
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    const std::string image = work.file("demo-output/VORKA" + std::to_string(disk) + ".img");
    EXPECT_EQ(test_support::fsck_findings(image), "");
    EXPECT_EQ(test_support::mtools_tree(image), test_support::expected_disk_tree(cd, disk));
    EXPECT_EQ(test_support::files_unlike_cd(image, cd), std::vector<std::string>{});
  }
}

}  // namespace
