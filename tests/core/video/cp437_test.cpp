/*
 * Checks the code page 437 tables against known glyphs and against each other. Each of the 256
 * codes is turned into a glyph, decoded from UTF-8 and mapped back to its code, and the fallbacks
 * for plainer terminals are checked both by example and for staying within their character sets.
 */
#include "platform/host/video/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The one code point of a UTF-8 text, or -1 when it is anything else.
long only_code_point(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length of the sequence, and a text of any other length is refused, so
  // two characters in a row do not pass.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return -1;
  // The mask drops the length bits: for two bytes 7Fh >> 2 is 1Fh. "Ç" is C3h 87h, so 3 is shifted
  // by six bits and joined with 7, giving C7h.
  long value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return -1;
    value = value << 6 | (text[i] & 0x3F);
  }
  return value;
}

TEST(Cp437, ShowsTheGlyphsOfThePc) {
  struct Case {
    uint8_t code;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x03, "♥"}, {0x0A, "◙"}, {0x10, "►"}, {0x1F, "▼"},
      {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
      {0xA9, "⌐"}, {0xB0, "░"}, {0xB3, "│"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"},
      {0xDF, "▀"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xF9, "∙"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_glyph(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryCodeIsOneCharacterAndMapsBack) {
  std::set<std::string_view> glyphs;
  for (int code = 0; code < 256; ++code) {
    const std::string_view glyph = cp437_glyph(static_cast<uint8_t>(code));
    const long character = only_code_point(glyph);
    // Also catches the -1 of a text that is not one character, and keeps control characters off
    // the screen.
    ASSERT_GE(character, 0x20) << code;
    // Code 0 is shown as a space, so it comes back as 20h.
    EXPECT_EQ(cp437_from_unicode(static_cast<char32_t>(character)), code == 0 ? 0x20 : code)
        << code;
    glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 255u);  // only 00h and 20h share a glyph
}

TEST(Cp437, FallsBackToLineDrawingAndAscii) {
  struct Case {
    uint8_t code;
    char line_drawing, ascii;
  } cases[] = {
      {0xC9, 'l', '+'}, {0xCD, 'q', '='}, {0xBA, 'x', '|'}, {0xBC, 'j', '+'}, {0xC4, 'q', '-'},
      {0xB3, 'x', '|'}, {0xC5, 'n', '+'}, {0xCA, 'v', '+'}, {0xCB, 'w', '+'}, {0xCC, 't', '+'},
      {0xB9, 'u', '+'}, {0xBF, 'k', '+'}, {0xC0, 'm', '+'}, {0xB1, 'a', '#'}, {0xDB, '0', '#'},
      {0xDF, 0, '-'},   {0xF8, 'f', 'o'}, {0xF1, 'g', '+'}, {0x9C, '}', 'L'}, {0xE3, '{', 'p'},
      {0x1A, '+', '>'}, {0x1F, '.', 'v'}, {0x82, 0, 'e'},   {0x8E, 0, 'A'},   {0x41, 0, 'A'},
      {0x7E, 0, '~'},   {0x7F, 0, '^'},   {0x00, 0, ' '},   {0x01, 0, 'o'},   {0xFF, 0, ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_line_drawing(c.code), c.line_drawing) << int(c.code);
    EXPECT_EQ(cp437_ascii(c.code), c.ascii) << int(c.code);
  }
  // The characters a line drawing fallback may use; zero means there is none, as for 41h.
  const std::string_view vt100_line_drawing = "`afgjklmnqtuvwxyz{|}~+,-.0";
  for (int code = 0; code < 256; ++code) {
    const char ascii = cp437_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << code;
    const char line_drawing = cp437_line_drawing(static_cast<uint8_t>(code));
    EXPECT_TRUE(line_drawing == 0 ||
                vt100_line_drawing.find(line_drawing) != std::string_view::npos)
        << code;
  }
}

TEST(Cp437, HasNoCodeForOtherCharacters) {
  for (char32_t character : {U'€', U'\u0080', U'\u00C0', U'\u4E2D', U'\U0001F600'})
    EXPECT_EQ(cp437_from_unicode(character), -1) << static_cast<long>(character);
  // A tab has no glyph in the table, yet it maps to its own code.
  EXPECT_EQ(cp437_from_unicode(U'\t'), 9);
}

}  // namespace
