#pragma once
// Code page 437, the character set of the PC's text modes, as Unicode.
#include <cstdint>
#include <string_view>

// The UTF-8 text of the glyph the PC shows for `code`: 00h as a space, the
// control codes as the symbols the video adapter draws for them, FFh as a
// no-break space. Constant data: safe to call from a signal handler.
std::string_view cp437_glyph(uint8_t code);

// The code whose glyph is `character` (ASCII as itself), or -1 when the PC has
// no such glyph.
int cp437_from_unicode(char32_t character);
