/*
 * Strings sit in one list searched from the front. Lookup, replacement and removal share one name
 * test, and a new value replaces the old in place, so a name occurs once and keeps its position.
 */
#include "platform/host/hosted_dos/dos_environment.h"

#include <algorithm>

namespace host {

namespace {

bool has_name(const std::string& entry, std::string_view name) {
  // The size test comes first to keep the index inside the entry; requiring '=' stops "PATH" from
  // matching "PATHEXT=X".
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

}  // namespace

std::optional<std::string> DosEnvironment::get(std::string_view name) const {
  for (const std::string& entry : strings_)
    if (has_name(entry, name)) return entry.substr(name.size() + 1);
  return std::nullopt;
}

void DosEnvironment::set(const std::string& name, const std::string& value) {
  for (std::string& entry : strings_)
    if (has_name(entry, name)) {
      entry = name + "=" + value;
      return;
    }
  strings_.push_back(name + "=" + value);
}

void DosEnvironment::unset(std::string_view name) {
  std::erase_if(strings_, [name](const std::string& entry) { return has_name(entry, name); });
}

size_t DosEnvironment::block_bytes() const {
  // Starts at 1 for the final zero: "A=B" alone gives 1 + 3 + 1 = 5.
  size_t bytes = 1;
  for (const std::string& entry : strings_) bytes += entry.size() + 1;
  return bytes;
}

}  // namespace host
