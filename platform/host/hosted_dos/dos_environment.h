#pragma once
// The program's DOS environment: NAME=value strings, as the environment
// block DOS hands to every program it starts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class DosEnvironment {
 public:
  // Exact, case-sensitive names, as DOS programs look them up.
  std::optional<std::string> get(std::string_view name) const;
  void set(const std::string& name, const std::string& value);
  void unset(std::string_view name);
  // Bytes of the block: every string with its terminator, and the final zero.
  size_t block_bytes() const;

 private:
  std::vector<std::string> strings_;
};

}  // namespace host
