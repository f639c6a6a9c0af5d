#pragma once
// Random changes of the kinds a program makes to the screen, for the tests
// that replay or measure what the renderer sends for them.
#include <random>
#include <string>

#include "platform/host/vt/terminal_renderer.h"

namespace test_support {

// One change of `image` or the status line: single cells, text runs,
// windows, windows cleared to blanks, a new screen, new foregrounds on a
// block of cells (blank ones among them), the cursor, the last column and
// the bottom-right corner, or nothing.
void change_screen(host::ScreenImage& image, std::string& status, std::mt19937& random);

}  // namespace test_support
