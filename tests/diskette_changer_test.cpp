// The diskette changer as the program meets it: writes through DOS and key
// waits, with or without Ctrl-F4. Which medium each write lands on, and what
// the report says of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/drives.h"
#include "platform/keyboard.h"
#include "support/fat_image_tools.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test::TestMachine;
using test_support::TempDir;

// The bytes an xterm-style terminal sends for Ctrl-F4, so a key script can mix it with plain keys
// such as x.
const std::string ctrl_f4 = "\x1b[1;5S";

using Trees = std::map<std::string, std::vector<std::string>>;

class DisketteChangerTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_media(); }

  // Blank a.img, b.img and c.img, and an empty folder.
  void fresh_media() {
    // One test runs many cases in the same folder, so the directories of the last case must go
    // first; create_directory alone would keep them.
    fs::remove_all(dir.file("folder"));
    fs::create_directory(dir.file("folder"));
    for (const char* name : {"a.img", "b.img", "c.img"}) {
      fs::remove(dir.file(name));
      ASSERT_TRUE(test_support::make_fat_image(dir.file(name), 1440));
    }
  }

  // "a.img,b.img" with each name made a path in the test's folder.
  std::string media(const std::string& names) const {
    std::string list;
    for (size_t start = 0;;) {
      // For "a.img,b.img" the comma is at 5, so the first name is 5 long and the next starts at 6.
      // With no comma left the count is still huge, and substr stops at the end of the text. An
      // empty name stays empty and keeps its place in the list.
      const size_t comma = names.find(',', start);
      const std::string name = names.substr(start, comma - start);
      list += name.empty() ? "" : dir.file(name);
      if (comma == std::string::npos) return list;
      list += ",";
      start = comma + 1;
    }
  }

  // "::/D1/" for each directory on the medium, sorted.
  std::vector<std::string> tree(const std::string& name) const {
    if (name.find(".img") != std::string::npos) return test_support::mtools_tree(dir.file(name));
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.file(name)))
      found.push_back("::/" + entry.path().filename().string() + "/");
    // The host lists a folder in no fixed order, but the expected trees are compared in order.
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir;
};

// The program's steps: 'w' makes the next directory on A: (D1, D2, ...),
// 'k' waits for a key.
void run_steps(TestMachine& pc, const std::string& steps) {
  // Counts over the whole run, not per diskette, so a directory's name tells which write made it:
  // "wkwkw" makes D1, D2 and D3 wherever they land.
  int made = 0;
  pc.run([&] {
    for (char step : steps) {
      if (step == 'w') make_directory(("A:\\D" + std::to_string(++made)).c_str());
      if (step == 'k') read_key();
    }
  });
}

// By default a key wait changes the diskette only when the current one has been written. In
// "kkwkkw" the first two waits leave a.img in, D1 lands there, the third wait brings b.img, and
// the fourth leaves it in for D2.
TEST_F(DisketteChangerTest, WritesLandWhereACarefulOperatorPutsTheDiskettes) {
  struct Case {
    const char* what;
    std::string media;
    std::vector<std::string> options;
    // Each 'k' needs one plain key; Ctrl-F4 presses come on top, as they act during the wait
    // without ending it.
    std::string steps, keys;
    // A medium left out here is not checked, so one that must stay blank is listed with an empty
    // list.
    Trees trees;
    std::vector<std::string> warned;  // media the report warns of
  } cases[] = {
      {"a key after each disk; never round from the last", "a.img,b.img,c.img", {}, "wkwkwkw", "xxx",
       {{"a.img", {"::/D1/"}}, {"b.img", {"::/D2/"}}, {"c.img", {"::/D3/", "::/D4/"}}},
       {"c.img"}},
      {"manual changer", "a.img,b.img,c.img", {"--changer", "manual"}, "wkwkw", "xx",
       {{"a.img", {"::/D1/", "::/D2/", "::/D3/"}}, {"b.img", {}}},
       {"a.img"}},
      {"a wait without writes changes nothing", "a.img,b.img,c.img", {}, "kkwkkw", "xxxx",
       {{"a.img", {"::/D1/"}}, {"b.img", {"::/D2/"}}, {"c.img", {}}},
       {}},
      {"Ctrl-F4 by hand during the wait stands", "a.img,b.img,c.img", {}, "wkw",
       ctrl_f4 + ctrl_f4 + "x",
       {{"a.img", {"::/D1/"}}, {"b.img", {}}, {"c.img", {"::/D2/"}}},
       {}},
      {"one image listed twice is one diskette", "a.img,a.img,b.img", {}, "wkwkw", "xx",
       {{"a.img", {"::/D1/", "::/D2/"}}, {"b.img", {"::/D3/"}}},
       {"a.img"}},
      {"one folder listed twice is one diskette", "folder,folder,b.img", {}, "wkwkw", "xx",
       {{"folder", {"::/D1/", "::/D2/"}}, {"b.img", {"::/D3/"}}},
       {"folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_media();
    std::vector<std::string> options = {"--floppy", "A=" + media(c.media)};
    options.insert(options.end(), c.options.begin(), c.options.end());
    TestMachine pc(options, c.keys);
    run_steps(pc, c.steps);
    std::vector<std::string> warned;
    // The prefix is 12 characters long and the path runs from there to the next space, so the test
    // folder's path must have no space in it. Only the file name is kept, to match the table.
    for (const std::string& line : pc.machine().report())
      if (line.rfind("warning: A: ", 0) == 0)
        warned.push_back(fs::path(line.substr(12, line.find(' ', 12) - 12)).filename());
    // The trees are read from the host files while the machine is still alive, so whatever it
    // holds back has to be written out first.
    pc.machine().dos().flush_all();
    for (const auto& [name, expected] : c.trees) EXPECT_EQ(tree(name), expected) << name;
    EXPECT_EQ(warned, c.warned);
  }
}

TEST_F(DisketteChangerTest, CtrlF4AfterTheLastMediumEmptiesTheDriveThenInsertsTheFirst) {
  TestMachine pc({"--floppy", "A=" + media("a.img,b.img")});
  const char* const drive_shows[] = {"A: disk 1 of 2, a.img", "A: disk 2 of 2, b.img",
                                     "A: no diskette", "A: disk 1 of 2, a.img"};
  for (const char* shown : drive_shows) {
    // The status is read before each change, so the first round sees the diskette inserted at the
    // start and the fourth sees the list begin again.
    EXPECT_EQ(pc.machine().status_line(), std::string(shown) + "  | Ctrl-F4: next diskette");
    pc.machine().next_medium();
  }
}

TEST_F(DisketteChangerTest, ReportTellsWhatEachDisketteHolds) {
  // D1 goes to the folder and the single key wait then brings in a.img, which gets no write; b.img
  // never has its turn. The free bytes differ by one sector: 1457664 - 512 = 1457152.
  TestMachine pc({"--floppy", "A=" + media("folder,a.img,b.img")}, "x");
  pc.run([] {
    make_directory("A:\\D1");
    read_key();
  });
  // The folder counts as a 1.44 MB diskette: one sector for the directory.
  EXPECT_EQ(pc.machine().report(),
            (std::vector<std::string>{
                "A: " + dir.file("folder") + ": 0 files, 0 bytes, 1457152 bytes free",
                "A: " + dir.file("a.img") + ": 0 files, 0 bytes, 1457664 bytes free, never written",
                "A: " + dir.file("b.img") + ": 0 files, 0 bytes, 1457664 bytes free, never inserted",
            }));
}

}  // namespace
