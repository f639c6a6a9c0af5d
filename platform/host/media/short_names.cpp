// Short names as DOS's long-name file systems generate them: upper case,
// spaces and dots dropped (but the last dot, before the extension), other
// characters DOS does not allow as '_', the name cut to six characters and
// "~N" added, the extension cut to three.
#include "platform/host/media/short_names.h"

#include <algorithm>
#include <set>

#include "platform/host/hosted_dos/dos_drives.h"
#include "platform/host/media/volume.h"

namespace host {

namespace {

struct Basis {
  std::string base;
  std::string extension;
};

// At most `most` characters of `part` as they stand in a short name. A
// character beyond ASCII (a UTF-8 sequence) is one '_'.
std::string short_part(std::string_view part, size_t most) {
  std::string result;
  for (const char c : part) {
    if (result.size() == most) break;
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.' || (byte & 0xC0) == 0x80) continue;
    const std::string alone = canonical_name(std::string(1, c));
    result += byte < 0x80 && !alone.empty() ? alone[0] : '_';
  }
  return result;
}

Basis basis(std::string_view name) {
  name.remove_prefix(std::min(name.find_first_not_of('.'), name.size()));
  const size_t dot = name.rfind('.');
  Basis made;
  made.base = short_part(name.substr(0, dot), 8);
  if (dot != std::string_view::npos) made.extension = short_part(name.substr(dot + 1), 3);
  if (made.base.empty()) made.base = "_";
  return made;
}

std::string numbered(const Basis& basis, unsigned number) {
  const std::string tail = "~" + std::to_string(number);
  if (tail.size() >= 8) return "";
  std::string name = basis.base.substr(0, std::min<size_t>(6, 8 - tail.size())) + tail;
  if (!basis.extension.empty()) name += "." + basis.extension;
  return name;
}

}  // namespace

std::string generated_short_name(std::string_view host_name, unsigned number) {
  return numbered(basis(host_name), number);
}

std::map<std::string, std::string> assign_dos_names(
    const std::vector<std::string>& host_names, const std::map<std::string, std::string>& kept) {
  std::map<std::string, std::string> names;
  std::set<std::string> taken;
  for (const std::string& host_name : host_names)
    if (const auto known = kept.find(host_name);
        known != kept.end() && taken.insert(known->second).second)
      names.emplace(host_name, known->second);
  for (const std::string& host_name : host_names) {
    if (names.count(host_name) != 0) continue;
    // A device's name (AUX.C) would be the device on DOS, never the file. A
    // byte beyond ASCII is no character of DOS's code page as the host means it.
    const bool ascii = std::all_of(host_name.begin(), host_name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string name = ascii ? canonical_name(host_name) : "";
    if (!name.empty() && device_named(name) == Device::none && taken.insert(name).second)
      names.emplace(host_name, std::move(name));
  }
  // The next number to try for each basis, so that many long names alike
  // take their numbers in one pass.
  std::map<std::pair<std::string, std::string>, unsigned> next_number;
  for (const std::string& host_name : host_names) {
    if (names.count(host_name) != 0) continue;
    const Basis made = basis(host_name);
    unsigned& number = next_number.try_emplace({made.base, made.extension}, 1).first->second;
    for (std::string name = numbered(made, number); !name.empty();
         name = numbered(made, ++number)) {
      if (!taken.insert(name).second) continue;
      names.emplace(host_name, std::move(name));
      ++number;
      break;
    }
  }
  return names;
}

}  // namespace host
