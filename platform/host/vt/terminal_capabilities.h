#pragma once
// What the terminal can show. The renderer writes its own bytes; these say
// which. A home fills them in: the terminal from its terminfo entry.
#include <string>

namespace host {

enum class ColourDepth {
  none,         // no colours: looks by bold, underline, reverse and blink
  eight,        // SGR 30-37 and 40-47; bright text by bold
  sixteen,      // SGR 30-37, 90-97 and 40-47, 100-107
  palette_256,  // SGR 38;5 and 48;5, the palette's nearest entries
  direct,       // SGR 38;2 and 48;2, 24-bit
};

struct TerminalCapabilities {
  ColourDepth colours = ColourDepth::direct;
  // Glyphs in UTF-8; else the alternate character set's line drawing where
  // the terminal has it and ASCII for the rest.
  bool utf8 = true;
  // terminfo's acsc: pairs of a VT100 line-drawing character and the
  // character the terminal shows it with; empty for none.
  std::string line_drawing;
  std::string enable_line_drawing;  // enacs, once before the first use
  std::string enter_line_drawing;   // smacs
  std::string leave_line_drawing;   // rmacs
  bool synchronized_output = true;
  // REP (CSI n b: the character before, n times more) and ECH (CSI n X:
  // n blanks from the cursor, which stays), as terminfo's rep and ech write
  // them; bce: what ECH erases takes the current background colour.
  bool repeat = false;
  bool erase_characters = false;
  bool erase_in_background = false;

  // The terminal's character for VT100 line-drawing character `vt100`, or 0.
  char line_drawing_character(char vt100) const {
    for (size_t i = 0; i + 1 < line_drawing.size(); i += 2)
      if (line_drawing[i] == vt100) return line_drawing[i + 1];
    return '\0';
  }
};

}  // namespace host
