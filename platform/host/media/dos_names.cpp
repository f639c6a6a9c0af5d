// DOS file name rules shared by every volume and the DOS layer.
#include "platform/host/media/volume.h"

namespace host {

namespace {

bool allowed_in_name(unsigned char c) {
  // Bytes from 80h up pass whatever character they stand for, and stay unchanged because to_upper
  // folds only a to z.
  if (c >= 128) return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  for (char allowed : std::string_view("!#$%&'()-@^_`{}~"))
    if (c == static_cast<unsigned char>(allowed)) return true;
  return false;
}

char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Splits at the first dot and checks lengths before characters; an empty result means the name is
// not valid. "readme.txt" gives "README.TXT", while "a.b.c" fails because its extension "b.c"
// holds a dot, which allowed_in_name refuses.
std::string canonical_name(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // The empty base also turns away "." and "..", which therefore have no canonical form.
  if (base.empty() || base.size() > 8 || extension.size() > 3) return "";
  // A trailing dot, as in "NAME.", is refused rather than dropped.
  if (dot != std::string_view::npos && extension.empty()) return "";
  std::string result;
  for (char c : base) {
    if (!allowed_in_name(static_cast<unsigned char>(c))) return "";
    result += to_upper(c);
  }
  if (!extension.empty()) {
    result += '.';
    for (char c : extension) {
      if (!allowed_in_name(static_cast<unsigned char>(c))) return "";
      result += to_upper(c);
    }
  }
  return result;
}

const char* describe(FsError error) {
  // With no default case, a compiler can warn when an enumerator lacks a text; the return after
  // the switch serves values outside the enumeration.
  switch (error) {
    case FsError::none: return "no error";
    case FsError::not_found: return "file not found";
    case FsError::path_not_found: return "path not found";
    case FsError::exists: return "already exists";
    case FsError::is_directory: return "is a directory";
    case FsError::not_directory: return "not a directory";
    case FsError::access_denied: return "access denied";
    case FsError::write_protected: return "write protected";
    case FsError::disk_full: return "disk full";
    case FsError::directory_full: return "directory full";
    case FsError::not_ready: return "not ready";
    case FsError::sector_not_found: return "sector not found";
    case FsError::read_fault: return "read fault";
    case FsError::write_fault: return "write fault";
    case FsError::corrupt: return "file system damaged";
    case FsError::medium_changed: return "diskette changed";
  }
  return "unknown error";
}

}  // namespace host
