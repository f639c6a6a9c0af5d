#pragma once
// Texts as DOS writes them.
#include <string>
#include <vector>

namespace test_support {

// The lines of a DOS text, each ending in CR LF.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace test_support
