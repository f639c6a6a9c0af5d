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

const std::string ctrl_f4 = "\x1b[1;5S";

using Trees = std::map<std::string, std::vector<std::string>>;

class DisketteChangerTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_media(); }

  // Blank a.img, b.img and c.img, and an empty folder.
  void fresh_media() {
    fs::remove_all(dir.file("folder"));
    fs::create_directory(dir.file("folder"));
    for (const char* name : {"a.img", "b.img", "c.img"}) {
      fs::remove(dir.file(name));
      ASSERT_TRUE(test_support::make_fat_image(dir.file(name), 1440));
    }
    fs::remove(dir.file("link.img"));
    fs::create_hard_link(dir.file("a.img"), dir.file("link.img"));
    fs::copy_file(dir.file("a.img"), dir.file("copy.img"), fs::copy_options::overwrite_existing);
  }

  // "a.img,b.img" with each name made a path in the test's folder.
  std::string media(const std::string& names) const {
    std::string list;
    for (size_t start = 0;;) {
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
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir;
};

// The program's steps: 'w' makes the next directory on A: (D1, D2, ...),
// 'k' waits for a key.
int run_steps(TestMachine& pc, const std::string& steps) {
  int made = 0;
  return pc.run([&] {
    for (char step : steps) {
      if (step == 'w') make_directory(("A:\\D" + std::to_string(++made)).c_str());
      if (step == 'k') read_key();
    }
  });
}

TEST_F(DisketteChangerTest, WritesLandWhereACarefulOperatorPutsTheDiskettes) {
  struct Case {
    const char* what;
    std::string media;
    std::vector<std::string> options;
    std::string steps, keys;
    Trees trees;
    std::vector<std::string> warned;  // media the report warns of
  } cases[] = {
      {"a key after each disk; never round from the last",
       "a.img,b.img,c.img",
       {},
       "wkwkwkw",
       "xxx",
       {{"a.img", {"::/D1/"}}, {"b.img", {"::/D2/"}}, {"c.img", {"::/D3/", "::/D4/"}}},
       {"c.img"}},
      // Each key that finds the diskette just written still in the drive is
      // held; the second one writes the next disk on it.
      {"manual changer",
       "a.img,b.img,c.img",
       {"--changer", "manual"},
       "wkwkw",
       "xxxx",
       {{"a.img", {"::/D1/", "::/D2/", "::/D3/"}}, {"b.img", {}}},
       {"a.img"}},
      {"one image for every disk",
       "a.img",
       {},
       "wkwkw",
       "xxxx",
       {{"a.img", {"::/D1/", "::/D2/", "::/D3/"}}},
       {"a.img"}},
      {"a wait without writes changes nothing",
       "a.img,b.img,c.img",
       {},
       "kkwkkw",
       "xxxx",
       {{"a.img", {"::/D1/"}}, {"b.img", {"::/D2/"}}, {"c.img", {}}},
       {}},
      {"Ctrl-F4 by hand during the wait stands, and skips b.img",
       "a.img,b.img,c.img",
       {},
       "wkw",
       ctrl_f4 + ctrl_f4 + "x",
       {{"a.img", {"::/D1/"}}, {"b.img", {}}, {"c.img", {"::/D2/"}}},
       {"b.img"}},
      {"Ctrl-F4 at the start skips a.img, and c.img gets the last two disks",
       "a.img,b.img,c.img",
       {},
       "kwkwkw",
       ctrl_f4 + "xxxx",
       {{"a.img", {}}, {"b.img", {"::/D1/"}}, {"c.img", {"::/D2/", "::/D3/"}}},
       {"a.img", "c.img"}},
      {"one image listed twice is one diskette",
       "a.img,a.img,b.img",
       {},
       "wkwkw",
       "xxx",
       {{"a.img", {"::/D1/", "::/D2/"}}, {"b.img", {"::/D3/"}}},
       {"a.img"}},
      {"a copy of a blank image is a diskette of its own, serial number and all",
       "a.img,copy.img",
       {},
       "wkw",
       "x",
       {{"a.img", {"::/D1/"}}, {"copy.img", {"::/D2/"}}},
       {}},
      {"a hard link is the file it links",
       "a.img,link.img,b.img",
       {},
       "wkwkw",
       "xxx",
       {{"a.img", {"::/D1/", "::/D2/"}}, {"b.img", {"::/D3/"}}},
       {"a.img"}},
      {"one folder listed twice is one diskette",
       "folder,folder,b.img",
       {},
       "wkwkw",
       "xxx",
       {{"folder", {"::/D1/", "::/D2/"}}, {"b.img", {"::/D3/"}}},
       {"folder"}},
      {"a written image put back after another",
       "a.img,b.img,a.img",
       {},
       "wkwkw",
       "xx",
       {{"a.img", {"::/D1/", "::/D3/"}}, {"b.img", {"::/D2/"}}},
       {"a.img"}},
      {"three Ctrl-F4 at the second wait put the first image back",
       "a.img,b.img,c.img",
       {},
       "wkwkw",
       "x" + ctrl_f4 + ctrl_f4 + ctrl_f4 + "x",
       {{"a.img", {"::/D1/", "::/D3/"}}, {"b.img", {"::/D2/"}}, {"c.img", {}}},
       {"a.img"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_media();
    std::vector<std::string> options = {"--floppy", "A=" + media(c.media)};
    options.insert(options.end(), c.options.begin(), c.options.end());
    TestMachine pc(options, c.keys);
    EXPECT_EQ(run_steps(pc, c.steps), -1);  // every step ran
    std::vector<std::string> warned;
    for (const std::string& line : pc.machine().report())
      if (line.rfind("warning: A: ", 0) == 0)
        warned.push_back(fs::path(line.substr(12, line.find(' ', 12) - 12)).filename());
    pc.machine().dos().flush_all();
    for (const auto& [name, expected] : c.trees) EXPECT_EQ(tree(name), expected) << name;
    EXPECT_EQ(warned, c.warned);
  }
}

TEST_F(DisketteChangerTest, TheStatusLineSaysWhenADisketteIsNotChangedMergedOrSkipped) {
  const std::string held =
      "A: still holds the diskette just written: change it (a 2nd key writes on it)";
  struct Case {
    std::string media, steps, keys, status_line;
  } cases[] = {
      {"a.img", "wk", "x", held},       // the keys end while it is held
      {"a.img", "wk", "\x1b[A", held},  // a key without a character is held whole
      {"a.img", "wkw", "xx", "A: a.img gets a second disk"},
      {"a.img", "wkwkw", "xxxx", "A: a.img gets a third disk"},
      {"a.img,b.img,c.img", "kw", ctrl_f4 + "x", "A: a.img left blank: disk 1 goes onto b.img"},
      // A warning stands until the end of the next key wait.
      {"a.img,b.img,a.img", "wkwkwk", "xxx", "A: disk 3 of 3, a.img  | Ctrl-F4: next diskette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media + " " + c.steps);
    fresh_media();
    TestMachine pc({"--floppy", "A=" + media(c.media)}, c.keys);
    run_steps(pc, c.steps);
    EXPECT_EQ(pc.machine().status_line(), c.status_line);
    EXPECT_LE(pc.machine().status_line().size(), 80u);
  }
}

TEST_F(DisketteChangerTest, AHeldKeyNeverReachesTheProgram) {
  struct Case {
    std::string media, keys;
    int16_t key;  // what the program reads at the wait after its write
  } cases[] = {
      {"a.img", "xy", 'y'},
      {"a.img", "\x1b[Ay", 'y'},      // both reads of the arrow key are held
      {"a.img", ctrl_f4 + "y", 'y'},  // a change by hand before any key: nothing is held
      {"a.img,b.img", "xy", 'x'},     // the changer puts b.img in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media + " " + c.keys);
    fresh_media();
    TestMachine pc({"--floppy", "A=" + media(c.media)}, c.keys);
    int16_t key = 0;
    pc.run([&] {
      make_directory("A:\\D1");
      key = read_key();
    });
    EXPECT_EQ(key, c.key);
  }
}

TEST_F(DisketteChangerTest, CtrlF4AfterTheLastMediumEmptiesTheDriveThenInsertsTheFirst) {
  TestMachine pc({"--floppy", "A=" + media("a.img,b.img")});
  const char* const drive_shows[] = {"A: disk 1 of 2, a.img", "A: disk 2 of 2, b.img",
                                     "A: no diskette", "A: disk 1 of 2, a.img"};
  for (const char* shown : drive_shows) {
    EXPECT_EQ(pc.machine().status_line(), std::string(shown) + "  | Ctrl-F4: next diskette");
    pc.machine().next_medium();
  }
}

TEST_F(DisketteChangerTest, ReportTellsWhatEachDisketteHolds) {
  TestMachine pc({"--floppy", "A=" + media("folder,a.img,b.img")}, "x");
  pc.run([] {
    make_directory("A:\\D1");
    read_key();
  });
  // The folder counts as a 1.44 MB diskette: one sector for the directory.
  EXPECT_EQ(
      pc.machine().report(),
      (std::vector<std::string>{
          "A: " + dir.file("folder") + ": 0 files, 0 bytes, 1457152 bytes free",
          "A: " + dir.file("a.img") + ": 0 files, 0 bytes, 1457664 bytes free, never written",
          "A: " + dir.file("b.img") + ": 0 files, 0 bytes, 1457664 bytes free, never inserted",
      }));
}

}  // namespace
