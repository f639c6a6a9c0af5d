// The --floppy list: entries, "no diskette", and the suffixes that count
// only at the very end of an entry, whatever colons a host path holds.
#include <gtest/gtest.h>

#include "platform/host/machine/medium_list.h"

namespace host {
namespace {

// The three fields the tests compare, with defaults that let a row give only what matters:
// {"V1.img"} means not write-protected and no new image asked for, as new_kb is 0.
struct Entry {
  std::string path;
  bool write_protect = false;
  uint32_t new_kb = 0;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> parsed(const std::string& list) {
  std::vector<FloppyMediumEntry> media;
  std::string error;
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. A refused list
  // is reported here with its message, and the caller still compares whatever was parsed.
  EXPECT_TRUE(parse_floppy_media(list, &media, &error)) << list << ": " << error;
  std::vector<Entry> entries;
  for (const FloppyMediumEntry& medium : media)
    entries.push_back({medium.path, medium.write_protect, medium.new_kb});
  return entries;
}

// Suffixes come off the end, in either order, and each kind only once: "V1.img:ro:ro" loses the
// last ":ro" and keeps "V1.img:ro" as its path. A bare ":new" means 1440 KB. An empty list is one
// empty entry, not none.
TEST(FloppyMediaListTest, EntriesAndTheirSuffixes) {
  const std::pair<std::string, std::vector<Entry>> cases[] = {
      {"V1.img,,V2.img:ro", {{"V1.img"}, {""}, {"V2.img", true}}},
      {"V1.img:new,V2.img:new=720", {{"V1.img", false, 1440}, {"V2.img", false, 720}}},
      {"V1.img:new=720:ro,V2.img:ro:new=360", {{"V1.img", true, 720}, {"V2.img", true, 360}}},
      {"V1.img:ro:ro", {{"V1.img:ro", true}}},
      {"V1.img:new:new", {{"V1.img:new", false, 1440}}},
      {"", {{""}}},
#ifdef _WIN32
      {"C:\\images\\V1.img:new=720", {{"C:\\images\\V1.img", false, 720}}},
      {"D:new=5\\V1.img,D:V2.img", {{"D:new=5\\V1.img"}, {"D:V2.img"}}},
      {"\\\\.\\A:,\\\\.\\B::ro", {{"\\\\.\\A:"}, {"\\\\.\\B:", true}}},
      {"x:new=5/V1.img:ro", {{"x:new=5/V1.img", true}}},
#else
      // Colons in folder names, and a backslash, which a Linux name may hold.
      {"/media/a:b/V1.img:ro", {{"/media/a:b/V1.img", true}}},
      {"/tmp/x:new=5/V1.img:new", {{"/tmp/x:new=5/V1.img", false, 1440}}},
      {"dir\\V1.img:new=720", {{"dir\\V1.img", false, 720}}},
#endif
  };
  for (const auto& [list, entries] : cases) EXPECT_EQ(parsed(list), entries) << list;
}

// Being all digits is not enough, as 12345 is refused too, and digits followed by a letter do not
// count as a number. The last list shows that one bad entry refuses the whole list, even after a
// good one.
TEST(FloppyMediaListTest, ASizeThatIsNoNumberIsRefused) {
  for (const std::string list :
       {"V1.img:new=", "V1.img:new=abc", "V1.img:new=12345", "V2.img,V1.img:new=7x"}) {
    std::vector<FloppyMediumEntry> media;
    std::string error;
    EXPECT_FALSE(parse_floppy_media(list, &media, &error)) << list;
    EXPECT_NE(error.find("expected a size in KB after \":new=\""), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace host
