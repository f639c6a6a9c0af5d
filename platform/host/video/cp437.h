#pragma once
// Code page 437, the character set of the PC's text modes, as Unicode.
#include <cstdint>
#include <string_view>

// The UTF-8 text of the glyph the PC shows for `code`: 00h as a space, the
// control codes as the symbols the video adapter draws for them, FFh as a
// no-break space. Constant data: safe to call from a signal handler.
std::string_view cp437_glyph(uint8_t code);

// For a terminal without UTF-8: the VT100 line-drawing character (of the
// alternate character set) closest to the glyph of `code`, double lines as
// single, or 0 when it has none.
char cp437_line_drawing(uint8_t code);
// The printable ASCII character closest to the glyph of `code`: accents
// dropped, lines as - = | and +. Constant data: safe in a signal handler.
char cp437_ascii(uint8_t code);

// The code whose glyph is `character` (ASCII as itself), or -1 when the PC has
// no such glyph.
int cp437_from_unicode(char32_t character);
