// Checks arbitrary bytes as a 1.44 MB diskette, mounts them, walks all of it
// (every directory listed, every file read), then writes to it: damaged
// structures must give errors, never a crash, a hang or unbounded memory, and
// a diskette the check finds sound never reads as damaged.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/media/fat12_check.h"
#include "platform/host/media/fat12_volume.h"

namespace {

constexpr size_t image_bytes = 1440 * 1024;
// A damaged tree can hold loops and repeat itself endlessly: the walk stops.
constexpr size_t max_depth = 6;
constexpr size_t max_entries = 300;
constexpr uint64_t max_read_bytes = 2 << 20;

struct Walk {
  host::Volume& volume;
  size_t entries = 0;
  uint64_t read_bytes = 0;
  bool found_damage = false;
};

void read_all(Walk& walk, const host::DosPath& path) {
  std::unique_ptr<host::FileReader> reader;
  host::FsError error = walk.volume.open_read(path, &reader);
  uint8_t buffer[3000];  // not a multiple of the cluster size
  size_t got = 0;
  for (uint64_t at = 0; error == host::FsError::none && walk.read_bytes < max_read_bytes;
       at += got) {
    error = reader->read(at, buffer, &got);
    if (got == 0) break;
    walk.read_bytes += got;
  }
  walk.found_damage = walk.found_damage || error == host::FsError::corrupt;
}

void walk_tree(Walk& walk, host::DosPath& path) {
  std::vector<host::DirEntry> entries;
  if (const host::FsError error = walk.volume.list(path, &entries); error != host::FsError::none) {
    walk.found_damage = walk.found_damage || error == host::FsError::corrupt;
    return;
  }
  for (const host::DirEntry& entry : entries) {
    if (++walk.entries > max_entries) return;
    path.push_back(entry.name);
    if (!entry.is_directory)
      read_all(walk, path);
    else if (path.size() < max_depth)
      walk_tree(walk, path);
    path.pop_back();
  }
}

void write_file(host::Volume& volume, const host::DosPath& path, size_t bytes) {
  std::unique_ptr<host::FileWriter> writer;
  if (volume.create_file(path, bytes, {}, &writer) != host::FsError::none) return;
  const std::vector<uint8_t> data(bytes, 0x5A);
  if (writer->write(data) == host::FsError::none) writer->commit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = ::memfd_create("fat12-fuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0) std::abort();
  // The input over the start of an otherwise zeroed diskette.
  if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, image_bytes) != 0) std::abort();
  const size_t used = std::min(size, image_bytes);
  if (used > 0 && ::pwrite(fd, data, used, 0) != static_cast<ssize_t>(used)) std::abort();

  std::string message;
  auto image = host::FloppyImage::open(path, false, &message);
  if (!image) std::abort();
  const host::Fat12Findings findings = host::check_fat12(*image);
  host::FsError error = host::FsError::none;
  auto volume = host::mount_fat12(*image, &error);
  if (!volume) return 0;

  Walk walk{*volume};
  host::DosPath root;
  walk_tree(walk, root);
  if (walk.found_damage && findings.error == host::FsError::none && findings.damage.empty())
    std::abort();

  // Allocation, directory growth and replacement over whatever the
  // structures say.
  std::vector<host::DirEntry> entries;
  if (volume->list({}, &entries) == host::FsError::none)
    for (const host::DirEntry& entry : entries)
      if (!entry.is_directory) {
        write_file(*volume, {entry.name}, 700);
        break;
      }
  volume->make_directory({"FUZZ"}, {});
  for (int i = 0; i < 20; ++i) write_file(*volume, {"FUZZ", "F" + std::to_string(i)}, 100);
  write_file(*volume, {"NEW.TXT"}, 3000);
  uint64_t free_bytes = 0;
  volume->free_bytes(&free_bytes);
  return 0;
}
