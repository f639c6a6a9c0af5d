#pragma once
// What makes two paths one medium, as the home tells it: the same file or
// folder, or the same device under two names. Each home defines it.
#include <string>

namespace host {

// A key equal for two paths exactly when they name one medium; "" when
// `path` cannot be examined.
std::string medium_identity(const std::string& path);

}  // namespace host
