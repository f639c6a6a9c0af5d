/*
 * Runs names through host::canonical_name and compares each result with the DOS 8.3 form expected:
 * letters go to upper case, and a name that breaks the rules gives an empty string, as the eleven
 * letters of "toolongname" do.
 */
#include <gtest/gtest.h>

#include "platform/host/media/volume.h"

namespace {

TEST(CanonicalName, FoldsAndChecksEightDotThree) {
  struct Case {
    const char* name;
    const char* canonical;
  } cases[] = {
      {"files01.dat", "FILES01.DAT"},
      {"RSC", "RSC"},
      {"rsc", "RSC"},
      {"kmtnfsd", "KMTNFSD"},
      {"a.b", "A.B"},
      {"toolongname", ""},
      {"name.long", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"a.", ""},
      {".ext", ""},
      {"a b", ""},
      {"a*b", ""},
      {"a.b.c", ""},
      {"a/b", ""},
      {"a\\b", ""},
      {"_~$!", "_~$!"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::canonical_name(c.name), c.canonical) << c.name;
}

}  // namespace
