// build-floor: the least work of the build, which ./bench times beside it:
// each file of the plan read once, each diskette laid out in memory as the
// builder lays it out (clusters taken in order, entries appended, the
// directories stamped with the time they are made, the files with their
// own). The whole floor writes each image whole, with one write and one sync.
// The prefix floor (--prefix) keeps only the used part of an image in memory
// and writes it as a careful COPY does, after each command of the plan: the
// command's new clusters, a flush, the table sectors it changed, a flush, the
// directory sectors it changed; one sync at the end of each image.
//
//   build-floor [--prefix] PLAN SOURCE IMAGE1 IMAGE2 IMAGE3
//
// PLAN is bench-plan's output, SOURCE the CD's \WORKSHOP\VORKA, whose names
// must be upper case 8.3 names as on the sample CD (no host name is mapped),
// and the images fresh from mkfs.fat. Of an image only its boot sector,
// tables and root directory are read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fat12_layout.h"

namespace {

using bench::Fat12Layout;

constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_archive = 0x20;
constexpr uint16_t end_of_chain = 0xFFF;
constexpr uint32_t entry_bytes = 32;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "build-floor: %s\n", message.c_str());
  std::exit(1);
}

struct DosTime {
  uint16_t date = 0, time = 0;
};

// Local time as DOS keeps it, in two-second steps from 1980 to 2107.
DosTime dos_time(time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) return {(1 << 5) | 1, 0};
  if (local.tm_year > 207) return {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
  return {
      static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday),
      static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 |
                            std::min(local.tm_sec, 59) / 2)};
}

bool is_dos_name(const std::string& name) {
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (base == 0 || base > 8 || extension > 3 || (dot != std::string::npos && extension == 0))
    return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (i != dot && !((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9') ||
                      std::strchr("!#$%&'()-@^_`{}~", name[i]) != nullptr))
      return false;
  return true;
}

void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// A directory entry: the name in 8.3 fields, the attributes, the time of the
// last change, the first cluster and the size; the rest zero.
void encode_entry(const std::string& name, uint8_t attributes, DosTime when, uint16_t first_cluster,
                  uint32_t size, uint8_t* entry) {
  std::memset(entry, 0, entry_bytes);
  std::memset(entry, ' ', 11);
  const size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
  std::memcpy(entry, name.data(), dot == std::string::npos ? name.size() : dot);
  if (dot != std::string::npos)
    std::memcpy(entry + 8, name.data() + dot + 1, name.size() - dot - 1);
  entry[11] = attributes;
  put16(entry + 22, when.time);
  put16(entry + 24, when.date);
  put16(entry + 26, first_cluster);
  put16(entry + 28, size);
  put16(entry + 30, size >> 16);
}

enum class Writes { whole, prefix };

// A fresh diskette, laid out in memory.
class Diskette {
 public:
  Diskette(const std::string& path, Writes writes) : path_(path), writes_(writes) {
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) fail(path + ": " + std::strerror(errno));
    uint8_t boot[Fat12Layout::sector_bytes];
    if (pread(fd_, boot, sizeof boot, 0) != static_cast<ssize_t>(sizeof boot) ||
        !bench::read_fat12_layout(boot, &layout_))
      fail(path + ": not a FAT12 diskette");
    const uint64_t image_bytes = uint64_t{layout_.total_sectors} * Fat12Layout::sector_bytes;
    const size_t system_bytes = uint64_t{layout_.data_start} * Fat12Layout::sector_bytes;
    // The prefix floor's buffer never moves, so a file's place in it stays
    // valid; it grows, zeroed, as clusters are taken.
    bytes_.reserve(image_bytes);
    bytes_.resize(writes == Writes::whole ? image_bytes : system_bytes);
    if (pread(fd_, bytes_.data(), system_bytes, 0) != static_cast<ssize_t>(system_bytes))
      fail(path + ": cannot read its tables");
    on_disk_bytes_ = system_bytes;
    fat_ = &bytes_[uint64_t{layout_.fat_start} * Fat12Layout::sector_bytes];
    for (uint32_t cluster = 2; cluster < layout_.cluster_count + 2; ++cluster)
      if (bench::fat12_entry(fat_, static_cast<uint16_t>(cluster)) != 0)
        fail(path + ": not a fresh diskette");
    Directory& root = directories_[""];
    while (root.used < layout_.root_entries && entry(root, root.used)[0] != 0) ++root.used;
  }
  ~Diskette() { close(fd_); }

  // Makes each directory of `path` ("A/B") that is missing, as MD does.
  void make_directories(const std::string& path, DosTime when) {
    for (size_t end = path.find('/');; end = path.find('/', end + 1)) {
      const std::string directory = path.substr(0, end);
      if (directories_.count(directory) == 0) make_directory(directory, when);
      if (end == std::string::npos) return;
    }
  }

  // Enters a file in `directory` and returns where its `size` bytes go.
  uint8_t* add_file(const std::string& directory, const std::string& name, uint32_t size,
                    DosTime when) {
    Directory& parent = directories_.at(directory);
    const bool grow = parent.used == capacity(parent);
    const uint32_t cluster_count = (size + layout_.cluster_bytes() - 1) / layout_.cluster_bytes();
    uint16_t first = 0, last = 0;
    for (uint32_t i = 0; i < cluster_count; ++i) {
      const uint16_t cluster = allocate();
      if (last != 0) set_fat(last, cluster);
      if (first == 0) first = cluster;
      last = cluster;
    }
    if (last != 0) set_fat(last, end_of_chain);
    if (grow) extend(parent);
    encode_entry(name, attr_archive, when, first, size, changed_entry(parent, parent.used++));
    return first == 0 ? nullptr
                      : &bytes_[layout_.cluster_offset(first)];  // the clusters follow in order
  }

  // The prefix floor after each command: its new clusters, the table sectors
  // it changed in every copy of the table, then the directory sectors it
  // changed, a flush after each of the first two.
  void end_command() {
    if (writes_ == Writes::whole) return;
    if (bytes_.size() > on_disk_bytes_) {
      put(on_disk_bytes_, bytes_.size() - on_disk_bytes_);
      on_disk_bytes_ = bytes_.size();
      flush();
    }
    if (fat_end_ > fat_first_) {
      const uint32_t sector = Fat12Layout::sector_bytes;
      const uint32_t first = fat_first_ / sector * sector;
      const uint32_t end =
          std::min((fat_end_ + sector - 1) / sector * sector, layout_.fat_sectors * sector);
      for (uint32_t copy = 0; copy < layout_.fat_count; ++copy)
        put_from(fat_ + first,
                 uint64_t{layout_.fat_start} * sector + copy * layout_.fat_sectors * sector + first,
                 end - first);
      fat_first_ = UINT32_MAX;
      fat_end_ = 0;
      flush();
    }
    std::sort(changed_sectors_.begin(), changed_sectors_.end());
    changed_sectors_.erase(std::unique(changed_sectors_.begin(), changed_sectors_.end()),
                           changed_sectors_.end());
    for (size_t i = 0; i < changed_sectors_.size();) {
      size_t end = i + 1;
      while (end < changed_sectors_.size() &&
             changed_sectors_[end] == changed_sectors_[end - 1] + 1)
        ++end;
      put(uint64_t{changed_sectors_[i]} * Fat12Layout::sector_bytes,
          (end - i) * Fat12Layout::sector_bytes);
      i = end;
    }
    changed_sectors_.clear();
  }

  // The whole floor writes the image in one go; both end with one sync.
  void finish() {
    if (writes_ == Writes::whole) {
      for (uint32_t copy = 1; copy < layout_.fat_count; ++copy)
        std::memcpy(fat_ + copy * layout_.fat_sectors * Fat12Layout::sector_bytes, fat_,
                    layout_.fat_sectors * Fat12Layout::sector_bytes);
      put(0, bytes_.size());
    }
    if (fsync(fd_) != 0) fail(path_ + ": cannot write it");
  }

 private:
  struct Directory {
    std::vector<uint16_t> clusters;  // none for the root
    uint32_t used = 0;               // entries, the first free one next
  };

  void put(uint64_t offset, uint64_t count) { put_from(&bytes_[offset], offset, count); }
  void put_from(const uint8_t* bytes, uint64_t offset, uint64_t count) {
    if (pwrite(fd_, bytes, count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count))
      fail(path_ + ": cannot write it");
  }
  void flush() {
    if (fdatasync(fd_) != 0) fail(path_ + ": cannot write it");
  }

  uint32_t capacity(const Directory& directory) const {
    return directory.clusters.empty()
               ? layout_.root_entries
               : directory.clusters.size() * layout_.cluster_bytes() / entry_bytes;
  }
  uint8_t* entry(const Directory& directory, uint32_t index) {
    if (directory.clusters.empty())
      return &bytes_[uint64_t{layout_.root_start} * Fat12Layout::sector_bytes +
                     index * entry_bytes];
    const uint32_t per_cluster = layout_.cluster_bytes() / entry_bytes;
    return &bytes_[layout_.cluster_offset(directory.clusters[index / per_cluster]) +
                   index % per_cluster * entry_bytes];
  }
  // An entry about to be written: its sector is written again after the
  // command when it is already on the disk.
  uint8_t* changed_entry(const Directory& directory, uint32_t index) {
    uint8_t* at = entry(directory, index);
    const uint64_t offset = static_cast<uint64_t>(at - bytes_.data());
    if (writes_ == Writes::prefix && offset < on_disk_bytes_)
      changed_sectors_.push_back(static_cast<uint32_t>(offset / Fat12Layout::sector_bytes));
    return at;
  }
  void set_fat(uint16_t cluster, uint16_t value) {
    bench::set_fat12_entry(fat_, cluster, value);
    fat_first_ = std::min<uint32_t>(fat_first_, cluster + cluster / 2);
    fat_end_ = std::max<uint32_t>(fat_end_, cluster + cluster / 2 + 2);
  }
  // Clusters are taken in order from the first, as on a fresh diskette.
  uint16_t allocate() {
    if (next_cluster_ >= layout_.cluster_count + 2) fail(path_ + ": the diskette is full");
    const auto cluster = static_cast<uint16_t>(next_cluster_++);
    const uint64_t end = layout_.cluster_offset(cluster) + layout_.cluster_bytes();
    if (bytes_.size() < end) bytes_.resize(end);
    return cluster;
  }
  // A full directory grows by a cluster, which its new entry then opens.
  void extend(Directory& directory) {
    if (directory.clusters.empty()) fail(path_ + ": the root directory is full");
    const uint16_t cluster = allocate();
    set_fat(directory.clusters.back(), cluster);
    set_fat(cluster, end_of_chain);
    directory.clusters.push_back(cluster);
  }
  void make_directory(const std::string& path, DosTime when) {
    const size_t slash = path.rfind('/');
    const std::string parent_path = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!is_dos_name(name)) fail(path + ": not an upper-case 8.3 name");
    Directory& parent = directories_.at(parent_path);
    const bool grow = parent.used == capacity(parent);
    const uint16_t cluster = allocate();
    set_fat(cluster, end_of_chain);
    if (grow) extend(parent);
    const uint16_t parent_cluster = parent.clusters.empty() ? 0 : parent.clusters.front();
    encode_entry(name, attr_directory, when, cluster, 0, changed_entry(parent, parent.used++));
    Directory& made = directories_[path];
    made.clusters = {cluster};
    encode_entry(".", attr_directory, when, cluster, 0, entry(made, 0));
    encode_entry("..", attr_directory, when, parent_cluster, 0, entry(made, 1));
    made.used = 2;
  }

  std::string path_;
  Writes writes_;
  int fd_ = -1;
  Fat12Layout layout_;
  std::vector<uint8_t> bytes_;  // the image; the prefix floor's only up to its last cluster taken
  uint8_t* fat_ = nullptr;      // the first copy, in bytes_
  uint32_t next_cluster_ = 2;
  std::map<std::string, Directory> directories_;  // by path, "" the root
  // The prefix floor's account of what the disk does not hold yet.
  uint64_t on_disk_bytes_ = 0;                     // the image up to here is on the disk, but for:
  uint32_t fat_first_ = UINT32_MAX, fat_end_ = 0;  // bytes of the first table copy changed
  std::vector<uint32_t> changed_sectors_;          // directory sectors changed
};

// Reads `host_path` once, into its place on the diskette.
void copy_file(Diskette& diskette, const std::string& directory, const std::string& host_path,
               const std::string& name) {
  if (!is_dos_name(name)) fail(host_path + ": not an upper-case 8.3 name");
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) fail(host_path + ": " + std::strerror(errno));
  const auto size = static_cast<uint32_t>(status.st_size);
  uint8_t* data = diskette.add_file(directory, name, size, dos_time(status.st_mtime));
  for (uint32_t done = 0; done < size;) {
    const ssize_t got = read(fd, data + done, size - done);
    if (got <= 0) fail(host_path + ": cannot read it");
    done += static_cast<uint32_t>(got);
  }
  close(fd);
}

// The regular files of a host folder, by name.
std::vector<std::string> files_in(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) fail(folder + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    struct stat status {};
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  Writes writes = Writes::whole;
  if (argc == 7 && std::strcmp(argv[1], "--prefix") == 0) {
    writes = Writes::prefix;
    ++argv;
    --argc;
  }
  if (argc != 6) {
    std::fprintf(stderr, "usage: build-floor [--prefix] PLAN SOURCE IMAGE1 IMAGE2 IMAGE3\n");
    return 2;
  }
  const std::string source = argv[2];
  std::ifstream plan(argv[1]);
  std::vector<std::vector<std::string>> lines;  // disk, kind, path
  for (std::string line; std::getline(plan, line);) {
    std::istringstream fields(line);
    std::string disk, kind, path;
    if (!(fields >> disk >> kind >> path) || disk < "1" || disk > "3")
      fail("bad plan line: " + line);
    lines.push_back({disk, kind, path});
  }
  for (int disk = 1; disk <= 3; ++disk) {
    Diskette diskette(argv[2 + disk], writes);
    for (const std::vector<std::string>& line : lines) {
      if (line[0] != std::to_string(disk)) continue;
      const std::string& path = line[2];
      if (line[1] == "root") {
        copy_file(diskette, "", source + "/" + path, path);
      } else {
        diskette.make_directories(path, dos_time(std::time(nullptr)));
        for (const std::string& name : files_in(source + "/" + path))
          copy_file(diskette, path, source + "/" + path + "/" + name, name);
      }
      diskette.end_command();
    }
    diskette.finish();
  }
  return 0;
}
