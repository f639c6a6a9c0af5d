#pragma once
// Helpers for the tests of host media: host files, a fixed time zone, and
// reading a whole volume back.
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/host/media/volume.h"

namespace media_fixtures {

void write_host_file(const std::string& path, std::string_view contents);
std::string read_host_file(const std::string& path);
// Host names in a directory (hidden ones too), sorted.
std::set<std::string> host_names(const std::string& directory);

// Central European time with summer time for the life of the object: a
// conversion that ignores the local zone, or its summer rule, is off by one
// or two hours.
class CentralEuropeanTime {
 public:
  CentralEuropeanTime();
  ~CentralEuropeanTime();
  CentralEuropeanTime(const CentralEuropeanTime&) = delete;
  CentralEuropeanTime& operator=(const CentralEuropeanTime&) = delete;

 private:
  std::string previous_;
};

constexpr host::DosTimestamp dos_stamp(int year, int month, int day, int hour, int minute,
                                       int second) {
  return {static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day),
          static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2)};
}
time_t utc_time(int year, int month, int day, int hour, int minute, int second);

// "A\B\C.TXT" as a DosPath; "" is the root.
host::DosPath dos_path(std::string_view text);

// Deterministic bytes that differ at every offset within a block.
std::string patterned_bytes(size_t size, unsigned seed);

// Everything a volume holds: directory paths, and file paths with their
// contents ("DIR\FILE.EXT"). Fails the current test on any error. The
// `skipped` path and what lies below it are left out, unread.
struct VolumeTree {
  std::set<std::string> directories;
  std::map<std::string, std::string> files;
  bool operator==(const VolumeTree&) const = default;
};
VolumeTree read_volume_tree(host::Volume& volume, const std::string& skipped = "");

// Expects a read-only volume to refuse a new file, a file over `existing`,
// and a new directory, and to have no free space.
void expect_refuses_writes(host::Volume& volume, const std::string& existing);

// A whole file read through a volume in chunks of `chunk_bytes`.
host::FsError read_volume_file(host::Volume& volume, const host::DosPath& path,
                               std::string* contents, size_t chunk_bytes = 4096);

// Looks at everything on a volume as a build does: lists each directory,
// stats each entry and reads each file whole in one read, `walks` times over.
// Uses no test assertions, so that it can run in a traced child process.
void walk_volume(host::Volume& volume, int walks);

}  // namespace media_fixtures
