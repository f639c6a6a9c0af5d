// The lines for standard error after the run: names they quote never reach
// the terminal as controls.
#include <gtest/gtest.h>

#include "platform/host/machine/exit_messages.h"

namespace {

TEST(ExitMessagesTest, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string line, shown;
  } cases[] = {
      {"A: VORKA1.img: 87 files", "A: VORKA1.img: 87 files"},
      {"copy D:velkora\\lib A:velkora\\lib /v", "copy D:velkora\\lib A:velkora\\lib /v"},
      {"A: \x1b]0;title\a\x1b[31mred.img", "A: \\x1b]0;title\\x07\\x1b[31mred.img"},
      {"A: one\nvorka-builder: two.img", "A: one\\x0avorka-builder: two.img"},
      {"tab\there, del\x7f, cr\r", "tab\\x09here, del\\x7f, cr\\x0d"},
      {"d\xc3\xa9j\xc3\xa0 \xe2\x94\x80 \xf0\x9f\x92\xbe",
       "d\xc3\xa9j\xc3\xa0 \xe2\x94\x80 \xf0\x9f\x92\xbe"},
      {"csi \xc2\x9b"
       "2J, nbsp \xc2\xa0",
       "csi \\xc2\\x9b2J, nbsp \xc2\xa0"},  // C1 as UTF-8
      {"lone \x9b"
       "2J, latin \xe9t\xe9",
       "lone \\x9b2J, latin \xe9t\xe9"},  // C1 as a byte
      {"cut \xe2\x94", "cut \xe2\\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(host::exit_text({c.line, "end"}),
              "vorka-builder: " + c.shown + "\nvorka-builder: end\n");
  }
}

}  // namespace
