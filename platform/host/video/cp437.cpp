#include "platform/host/video/cp437.h"

#include <array>

namespace {

// Code points of the glyphs the adapter's character generator draws for the
// codes below 20h and from 7Fh; 20h-7Eh are ASCII.
constexpr char32_t low_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr char32_t house = 0x2302;  // 7F

constexpr char32_t high_glyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

constexpr char32_t code_point(int code) {
  if (code < 0x20) return low_glyphs[code];
  if (code < 0x7F) return static_cast<char32_t>(code);
  if (code == 0x7F) return house;
  return high_glyphs[code - 0x80];
}

struct Utf8 {
  std::array<char, 4> bytes{};
  uint8_t length = 0;
};

constexpr Utf8 encode(char32_t c) {
  Utf8 text;
  if (c < 0x80) {
    text.bytes[0] = static_cast<char>(c);
    text.length = 1;
  } else if (c < 0x800) {
    text.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    text.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    text.length = 2;
  } else {
    text.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    text.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    text.length = 3;
  }
  return text;
}

// Built at compile time, so reading it needs no initialisation at run time.
constexpr std::array<Utf8, 256> glyphs = [] {
  std::array<Utf8, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = encode(code_point(code));
  return table;
}();

}  // namespace

std::string_view cp437_glyph(uint8_t code) {
  return std::string_view(glyphs[code].bytes.data(), glyphs[code].length);
}

int cp437_from_unicode(char32_t character) {
  if (character < 0x80) return static_cast<int>(character);
  for (int code = 0x80; code < 0x100; ++code)
    if (high_glyphs[code - 0x80] == character) return code;
  for (int code = 1; code < 0x20; ++code)
    if (low_glyphs[code] == character) return code;
  if (character == house) return 0x7F;
  return -1;
}

namespace {

// 00h-1Fh, then 80h-FFh; 20h-7Eh are themselves and 7Fh, the house, is '^'.
constexpr char ascii_low[] = " oo*****#o#**dd*><|!PS_|^v><L-^v";
constexpr char ascii_high[] =
    "CueaaaaceeeiiiAA"   // 80-8F
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--%%!<>"   // A0-AF
    "###|++++++|+++++"   // B0-BF
    "++++-++++++++=++"   // C0-CF
    "+++++++++++#_||-"   // D0-DF
    "aBGpSsutFOOd8oen"   // E0-EF
    "=+><()/~o..vn2# ";  // F0-FF
static_assert(sizeof ascii_low == 0x20 + 1 && sizeof ascii_high == 0x80 + 1);

// Lines, corners and tees as j k l m n q t u v w x; shades a, block 0,
// degree f, plus-minus g, less/greater-or-equal y z, pi {, pound }, dot ~,
// arrows + , - .
constexpr char line_drawing_high[] =
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 80-8F
    "\0\0\0\0\0\0\0\0\0\0\0\0}\0\0\0"   // 90-9F
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // A0-AF
    "aaaxuuukkuxkjjjk"                  // B0-BF
    "mvwtqnttmlvwtqnv"                  // C0-CF
    "vwwmmllnnjl0\0\0\0\0"              // D0-DF
    "\0\0\0{\0\0\0\0\0\0\0\0\0\0\0\0"   // E0-EF
    "\0gzy\0\0\0\0f~~\0\0\0\0\0";       // F0-FF
static_assert(sizeof line_drawing_high == 0x80 + 1);

}  // namespace

char cp437_line_drawing(uint8_t code) {
  switch (code) {
    case 0x04: return '`';  // diamond
    case 0x07: return '~';  // bullet
    case 0x10:
    case 0x1A: return '+';  // right
    case 0x11:
    case 0x1B: return ',';  // left
    case 0x18:
    case 0x1E: return '-';  // up
    case 0x19:
    case 0x1F: return '.';  // down
    default: return code < 0x80 ? '\0' : line_drawing_high[code - 0x80];
  }
}

char cp437_ascii(uint8_t code) {
  if (code < 0x20) return ascii_low[code];
  if (code < 0x7F) return static_cast<char>(code);
  if (code == 0x7F) return '^';
  return ascii_high[code - 0x80];
}
