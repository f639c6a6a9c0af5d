/*
 * Checks format_text's returned length, its text and its behaviour at the buffer's limit.
 */
#include <gtest/gtest.h>

#include "platform/format.h"

namespace {

TEST(FormatText, ConversionsAndBounds) {
  char buffer[65];
  EXPECT_EQ(format_text(buffer, sizeof buffer, "copy %c:%s %c:%s /v >NUL", 'D', "velkora\\etc", 'A',
                        "velkora\\etc"),
            40);
  EXPECT_STREQ(buffer, "copy D:velkora\\etc A:velkora\\etc /v >NUL");
  EXPECT_EQ(format_text(buffer, sizeof buffer, "system = %d, error = %d\n", -1, 13), 24);
  EXPECT_STREQ(buffer, "system = -1, error = 13\n");
  // %d prints the low 16 bits as a signed number: 65536 + 5 comes out as 5.
  format_text(buffer, sizeof buffer, "%d %d %d %d%%", -32768, 32767, 0, 65536 + 5);
  EXPECT_STREQ(buffer, "-32768 32767 0 5%");

  // Exactly full fits; one more does not, and leaves an empty text.
  char small[5];
  EXPECT_EQ(format_text(small, sizeof small, "%s", "abcd"), 4);
  EXPECT_STREQ(small, "abcd");
  EXPECT_EQ(format_text(small, sizeof small, "%s", "abcde"), -1);
  EXPECT_STREQ(small, "");
  // Size 0 leaves no room even for the terminator, so one character fails.
  EXPECT_EQ(format_text(small, 0, "x"), -1);
}

}  // namespace
