// Arbitrary bytes as an ISO 9660 image: opens it, lists the whole tree and
// reads every file, within fixed bounds, and checks that what the listing
// says agrees with what stat and the readers say.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/host/media/iso_volume.h"

namespace {

// A hostile image can share directories into a tree far larger than itself.
constexpr size_t max_entries = 2000;
constexpr uint64_t max_read_bytes = 8u << 20;

struct Budget {
  size_t entries = 0;
  uint64_t bytes = 0;
};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void read_whole_file(host::Volume& volume, const host::DosPath& path, uint64_t listed_size,
                     Budget* budget) {
  std::unique_ptr<host::FileReader> reader;
  if (volume.open_read(path, &reader) != host::FsError::none) return;
  check(reader->size() == listed_size);
  std::vector<uint8_t> chunk(3000);  // not a block multiple, so reads straddle blocks
  uint64_t offset = 0;
  while (budget->bytes < max_read_bytes) {
    size_t got = 0;
    if (reader->read(offset, chunk, &got) != host::FsError::none) return;
    check(got <= chunk.size() && offset + got <= listed_size);
    if (got == 0) break;
    offset += got;
    budget->bytes += got;
  }
  check(offset == listed_size || budget->bytes >= max_read_bytes);
}

void walk(host::Volume& volume, host::DosPath* path, Budget* budget) {
  std::vector<host::DirEntry> entries;
  if (volume.list(*path, &entries) != host::FsError::none) return;
  std::set<std::string> names;
  for (const host::DirEntry& entry : entries) {
    if (++budget->entries > max_entries) return;
    check(host::canonical_name(entry.name) == entry.name);
    check(names.insert(entry.name).second);
    path->push_back(entry.name);
    host::DirEntry again;
    check(volume.stat(*path, &again) == host::FsError::none);
    check(again.is_directory == entry.is_directory && again.size == entry.size);
    if (entry.is_directory)
      walk(volume, path, budget);
    else
      read_whole_file(volume, *path, entry.size, budget);
    path->pop_back();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int image_fd = memfd_create("iso_fuzz", MFD_CLOEXEC);
  if (image_fd < 0 || ftruncate(image_fd, 0) != 0) return 0;
  if (pwrite(image_fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(image_fd);

  host::looks_like_iso_image(path);
  std::string error;
  std::unique_ptr<host::Volume> volume = host::open_iso_image(path, &error);
  if (volume == nullptr) return 0;
  host::DosPath root;
  Budget budget;
  walk(*volume, &root, &budget);
  return 0;
}
