/*
 * Gives tests host files, a fixed time zone and ways to read a host::Volume through its own
 * interface. Both read_volume_tree() and walk_volume() start at the root, the empty path, and
 * recurse through list(), adding an entry's name to the path at each level. The first collects
 * into one VolumeTree shared by all levels and reports errors through gtest; the second ignores
 * results and asserts nothing.
 */
#include "support/media_fixtures.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace media_fixtures {

void write_host_file(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A failed open shows up here too, because writing to a failed stream leaves it failed.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::set<std::string> host_names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

CentralEuropeanTime::CentralEuropeanTime() {
  // The value is copied because the setenv below may invalidate the pointer getenv returned.
  if (const char* previous = std::getenv("TZ")) previous_ = previous;
  // POSIX counts offsets west of Greenwich, so -1 is one hour ahead of UTC. Summer time runs from
  // the last Sunday of March to the last Sunday of October.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

CentralEuropeanTime::~CentralEuropeanTime() {
  if (previous_.empty())
    unsetenv("TZ");
  else
    setenv("TZ", previous_.c_str(), 1);
  tzset();
}

time_t utc_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // timegm takes the fields as UTC whatever TZ says, so the result also holds while a
  // CentralEuropeanTime is alive.
  return timegm(&utc);
}

host::DosPath dos_path(std::string_view text) {
  host::DosPath path;
  while (!text.empty()) {
    const size_t separator = text.find('\\');
    path.emplace_back(text.substr(0, separator));
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (separator == std::string_view::npos) break;
    text.remove_prefix(separator + 1);
  }
  return path;
}

std::string patterned_bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // Bits 23 to 30 are used because the low bits of such a generator repeat quickly; the lowest
    // merely alternates. A shorter result is a prefix of a longer one with the same seed.
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

host::FsError read_volume_file(host::Volume& volume, const host::DosPath& path,
                               std::string* contents, size_t chunk_bytes) {
  std::unique_ptr<host::FileReader> reader;
  if (host::FsError error = volume.open_read(path, &reader); error != host::FsError::none)
    return error;
  contents->clear();
  std::vector<uint8_t> chunk(chunk_bytes);
  for (;;) {
    size_t got = 0;
    // The offset is what has been collected so far, so a read that returns less than a chunk is
    // simply continued from there.
    if (host::FsError error = reader->read(contents->size(), chunk, &got);
        error != host::FsError::none)
      return error;
    if (got == 0) break;
    contents->append(reinterpret_cast<const char*>(chunk.data()), got);
  }
  // Catches a reader whose data ends before or after the size it announces.
  if (contents->size() != reader->size()) return host::FsError::read_fault;
  return host::FsError::none;
}

namespace {

void read_tree_below(host::Volume& volume, const host::DosPath& directory,
                     const std::string& prefix, const std::string& skipped, VolumeTree* tree) {
  std::vector<host::DirEntry> entries;
  // A failed ASSERT leaves only this level of the recursion; the callers carry on with their next
  // entries.
  ASSERT_EQ(volume.list(directory, &entries), host::FsError::none) << prefix;
  for (const host::DirEntry& entry : entries) {
    host::DosPath path = directory;
    path.push_back(entry.name);
    const std::string name = prefix + entry.name;
    // Tested before the entry is opened or entered, so nothing below a skipped directory is read
    // either.
    if (name == skipped) continue;
    if (entry.is_directory) {
      tree->directories.insert(name);
      read_tree_below(volume, path, name + "\\", skipped, tree);
      continue;
    }
    std::string contents;
    ASSERT_EQ(read_volume_file(volume, path, &contents), host::FsError::none) << name;
    EXPECT_EQ(contents.size(), entry.size) << name;
    tree->files[name] = contents;
  }
}

}  // namespace

void expect_refuses_writes(host::Volume& volume, const std::string& existing) {
  EXPECT_FALSE(volume.writable());
  std::unique_ptr<host::FileWriter> writer;
  EXPECT_EQ(volume.create_file({"NEW.TXT"}, 1, {}, &writer), host::FsError::access_denied);
  EXPECT_EQ(volume.create_file({existing}, 1, {}, &writer), host::FsError::access_denied);
  EXPECT_EQ(volume.make_directory({"NEWDIR"}, {}), host::FsError::access_denied);
  EXPECT_EQ(writer, nullptr);
  // Starts at 1 so that the 0 expected below must have come from the volume.
  uint64_t free = 1;
  EXPECT_EQ(volume.free_bytes(&free), host::FsError::none);
  EXPECT_EQ(free, 0u);
}

VolumeTree read_volume_tree(host::Volume& volume, const std::string& skipped) {
  VolumeTree tree;
  read_tree_below(volume, {}, "", skipped, &tree);
  return tree;
}

namespace {

void walk_below(host::Volume& volume, const host::DosPath& directory) {
  std::vector<host::DirEntry> entries;
  volume.list(directory, &entries);
  for (const host::DirEntry& entry : entries) {
    host::DosPath path = directory;
    path.push_back(entry.name);
    host::DirEntry again;
    // The answer is not used; the call is made for the accesses it causes.
    volume.stat(path, &again);
    if (entry.is_directory) {
      walk_below(volume, path);
      continue;
    }
    std::unique_ptr<host::FileReader> reader;
    if (volume.open_read(path, &reader) != host::FsError::none) continue;
    // A buffer of the full file size lets a single read ask for everything.
    std::vector<uint8_t> contents(reader->size());
    size_t got = 0;
    reader->read(0, contents, &got);
  }
}

}  // namespace

void walk_volume(host::Volume& volume, int walks) {
  for (int i = 0; i < walks; ++i) walk_below(volume, {});
}

}  // namespace media_fixtures
