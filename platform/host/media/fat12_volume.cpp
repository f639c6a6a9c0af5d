// FAT12 volumes: the boot sector's layout, directories of 32-byte 8.3
// entries, files as cluster chains. The system area (boot sector, allocation
// tables, root directory) is held in memory as last read or written, and the
// table is written back, all copies in one write, whenever a change links or
// frees clusters; directory clusters go through a sector cache. Every write
// reaches the medium at once, in the order data, table, directory entry, so
// an interrupted change leaves at most lost clusters.
#include "platform/host/media/fat12_volume.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/host/media/fat12_layout.h"
#include "platform/host/media/fat12_table.h"
#include "platform/host/media/little_endian.h"
#include "platform/host/media/sector_cache.h"

namespace host {
namespace {

constexpr uint32_t entry_bytes = 32;
constexpr uint8_t attr_read_only = 0x01;
constexpr uint8_t attr_volume_label = 0x08;  // also set in every long-name entry (0Fh)
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_archive = 0x20;
constexpr uint8_t entry_end = 0x00;
constexpr uint8_t entry_deleted = 0xE5;
constexpr uint8_t entry_leading_e5 = 0x05;  // stands for a name's first byte E5h

using Layout = Fat12Layout;

char fold_case(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

std::string trimmed_field(const uint8_t* field, size_t length) {
  while (length > 0 && field[length - 1] == ' ') --length;
  std::string text;
  for (size_t i = 0; i < length; ++i) text += fold_case(field[i]);
  return text;
}

// The directory entry as the volume deals with it.
struct Entry {
  std::string name;  // upper case "NAME" or "NAME.EXT"
  uint8_t attributes = 0;
  DosTimestamp modified;
  uint16_t first_cluster = 0;
  uint32_t size = 0;
  bool is_directory() const { return (attributes & attr_directory) != 0; }
};

Entry decode_entry(const uint8_t* raw) {
  Entry entry;
  uint8_t base[8];
  std::memcpy(base, raw, sizeof base);
  if (base[0] == entry_leading_e5) base[0] = entry_deleted;
  entry.name = trimmed_field(base, sizeof base);
  const std::string extension = trimmed_field(raw + 8, 3);
  if (!extension.empty()) entry.name += "." + extension;
  entry.attributes = raw[11];
  entry.modified = {get16(raw + 24), get16(raw + 22)};
  entry.first_cluster = get16(raw + 26);
  entry.size = get32(raw + 28);
  return entry;
}

DirEntry to_dir_entry(const Entry& entry) {
  return {entry.name, entry.is_directory(), entry.is_directory() ? 0 : entry.size,
          entry.modified};
}

// The fields a write changes; the rest of an existing entry stays as it is.
void stamp_entry(uint8_t attributes, DosTimestamp when, uint16_t first_cluster, uint32_t size,
                 uint8_t* raw) {
  raw[11] = attributes;
  put16(raw + 22, when.time);
  put16(raw + 24, when.date);
  put16(raw + 26, first_cluster);
  put32(raw + 28, size);
}

// A fresh entry for `name`, a canonical 8.3 name or "." or "..".
void encode_entry(const std::string& name, uint8_t attributes, DosTimestamp when,
                  uint16_t first_cluster, uint32_t size, uint8_t* raw) {
  std::memset(raw, 0, entry_bytes);
  std::memset(raw, ' ', 11);
  const size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
  const std::string base = name.substr(0, dot);
  std::memcpy(raw, base.data(), std::min<size_t>(base.size(), 8));
  if (dot != std::string::npos) {
    const std::string extension = name.substr(dot + 1);
    std::memcpy(raw + 8, extension.data(), std::min<size_t>(extension.size(), 3));
  }
  if (raw[0] == entry_deleted) raw[0] = entry_leading_e5;
  stamp_entry(attributes, when, first_cluster, size, raw);
}

// Where one directory entry lies on the medium.
struct Slot {
  uint32_t lba = 0;
  uint32_t offset = 0;
  bool operator==(const Slot&) const = default;
};

// What a search of one directory for one name found.
struct Lookup {
  bool found = false;
  Entry entry;
  Slot slot;  // of the entry found
  bool has_free_slot = false;
  Slot free_slot;              // the first deleted or never used entry
  uint16_t last_cluster = 0;  // of a subdirectory's chain, where it grows
};

class Fat12Volume;

// A file read through its chain, each run of contiguous clusters in one read;
// to verify what was written to a block device, from the medium itself.
class Fat12Reader final : public FileReader {
 public:
  Fat12Reader(FloppyImage& image, const Layout& layout, std::vector<uint16_t> clusters,
              uint32_t size, bool from_medium)
      : image_(image),
        layout_(layout),
        clusters_(std::move(clusters)),
        size_(size),
        from_medium_(from_medium) {}

  uint64_t size() const override { return size_; }
  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override;

 private:
  FloppyImage& image_;
  Layout layout_;
  std::vector<uint16_t> clusters_;  // at least enough for size_
  uint32_t size_;
  bool from_medium_;
};

FsError Fat12Reader::read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) {
  *got = 0;
  if (offset >= size_) return FsError::none;
  const uint64_t cluster_bytes = layout_.cluster_bytes();
  const uint64_t end = std::min<uint64_t>(offset + buffer.size(), size_);
  while (offset + *got < end) {
    const uint64_t at = offset + *got;
    const size_t index = static_cast<size_t>(at / cluster_bytes);
    size_t run_end = index + 1;
    while (run_end * cluster_bytes < end && clusters_[run_end] == clusters_[run_end - 1] + 1)
      ++run_end;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(run_end * cluster_bytes, end) - at);
    const uint64_t medium_offset =
        uint64_t{layout_.cluster_lba(clusters_[index])} * sector_bytes + at % cluster_bytes;
    uint8_t* out = buffer.data() + *got;
    const FsError error = from_medium_ ? image_.read_from_medium(medium_offset, count, out)
                                       : image_.read(medium_offset, count, out);
    if (error != FsError::none) return error;
    *got += count;
  }
  return FsError::none;
}

class Fat12Writer final : public FileWriter {
 public:
  Fat12Writer(Fat12Volume& volume, uint16_t directory, std::string name, uint32_t size,
              DosTimestamp when, std::vector<uint16_t> clusters, uint16_t spare);
  ~Fat12Writer() override;
  FsError write(std::span<const uint8_t> data) override;
  FsError commit() override;

 private:
  void release_reservation();

  Fat12Volume& volume_;
  uint16_t directory_;
  std::string name_;
  uint32_t size_;
  DosTimestamp when_;
  std::vector<uint16_t> clusters_;  // reserved for the data, in file order
  uint16_t spare_;                  // reserved to grow a full directory, or 0
  std::vector<uint8_t> buffer_;     // a cluster given in pieces, until it is whole
  uint32_t written_ = 0;
  FsError failed_ = FsError::none;
  bool committed_ = false;
};

class Fat12Volume final : public Volume {
 public:
  Fat12Volume(FloppyImage& image, const Layout& layout, std::vector<uint8_t> system_area)
      : image_(image),
        cache_(image),
        layout_(layout),
        table_(std::vector<uint8_t>(system_area.begin() + layout.fat_start * sector_bytes,
                                    system_area.begin() +
                                        (layout.fat_start + layout.fat_sectors) * sector_bytes),
               layout.cluster_count),
        system_area_(std::move(system_area)) {}

  bool writable() const override { return !image_.write_protected(); }
  FsError stat(const DosPath& path, DirEntry* entry) override;
  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override;
  FsError make_directory(const DosPath& path, DosTimestamp when) override;
  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    return open_file(path, false, reader);
  }
  FsError open_verify(const DosPath& path, std::unique_ptr<FileReader>* reader) override;
  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override;
  FsError free_bytes(uint64_t* bytes) override;
  FsError flush() override { return image_.sync(); }
  bool changed_on_medium() override;
  void drop_cache() override { cache_.drop(); }

  // For writers.
  uint32_t cluster_bytes() const { return layout_.cluster_bytes(); }
  // `count` clusters from `first` in one write: `bytes` of data, zeros after.
  // A directory's stay in the cache.
  FsError write_clusters(uint16_t first, uint32_t count, const uint8_t* data, size_t bytes,
                         bool directory = false) {
    return cache_.write(layout_.cluster_lba(first), count * layout_.sectors_per_cluster, data,
                        bytes, directory);
  }
  void release(std::span<const uint16_t> clusters) { table_.release(clusters); }
  // Links the written `clusters` into a chain and enters it in `directory`
  // under `name`, replacing (and then freeing) a file of that name.
  FsError commit_file(uint16_t directory, const std::string& name, DosTimestamp when,
                      uint32_t size, std::span<const uint16_t> clusters, uint16_t spare);

 private:
  // Visits each entry slot of a directory (0: the root) in order until
  // `visit` returns false.
  using SlotVisitor = std::function<bool(const Slot& slot, const uint8_t* raw)>;
  FsError for_each_slot(uint16_t directory, const SlotVisitor& visit, uint16_t* last_cluster);
  FsError find(uint16_t directory, const std::string& name, Lookup* lookup);
  // Resolves all but the last component of a non-empty path to `*directory`
  // and looks up the last one, `*name` in canonical form ("" when it cannot be
  // a DOS name, then never found).
  // `*trail` receives the directories from the root (0) down to `*directory`.
  FsError locate(const DosPath& path, uint16_t* directory, std::string* name, Lookup* lookup,
                 std::vector<uint16_t>* trail = nullptr);
  FsError open_directory(const DosPath& path, uint16_t* directory);
  FsError open_file(const DosPath& path, bool from_medium, std::unique_ptr<FileReader>* reader);
  // The slot for a new entry: the free one, or the first of cluster `grow_with`
  // appended to a full subdirectory (written zeroed now, linked in the table
  // only when it is next written).
  FsError new_slot(uint16_t directory, const Lookup& lookup, uint16_t grow_with, Slot* slot);
  FsError write_entry(const Slot& slot, const std::function<void(uint8_t*)>& edit);
  FsError write_table();
  // Marks in `*in_use` every cluster of every chain the directory tree
  // reaches, but for the entry at `except`. Fails, marking unfinished, when a
  // directory cannot be read.
  FsError mark_clusters_in_use(const Slot& except, std::vector<bool>* in_use);

  FloppyImage& image_;
  SectorCache cache_;  // of directory clusters
  Layout layout_;
  Fat12Table table_;
  // Sectors 0 to data_start as this volume last read or wrote them: what it
  // expects to find there, as long as no other program writes the medium.
  std::vector<uint8_t> system_area_;
  std::vector<uint8_t> on_medium_;  // the same as changed_on_medium last read it
};

// Clusters set aside for one change; those not linked into the table by the
// end of it go back to the free pool.
struct Reservation {
  Fat12Volume& volume;
  std::vector<uint16_t> clusters;
  ~Reservation() { volume.release(clusters); }
};

Fat12Writer::Fat12Writer(Fat12Volume& volume, uint16_t directory, std::string name,
                         uint32_t size, DosTimestamp when, std::vector<uint16_t> clusters,
                         uint16_t spare)
    : volume_(volume),
      directory_(directory),
      name_(std::move(name)),
      size_(size),
      when_(when),
      clusters_(std::move(clusters)),
      spare_(spare),
      buffer_(volume.cluster_bytes()) {}

Fat12Writer::~Fat12Writer() { release_reservation(); }

void Fat12Writer::release_reservation() {
  volume_.release(clusters_);
  if (spare_ != 0) volume_.release(std::span<const uint16_t>(&spare_, 1));
}

FsError Fat12Writer::write(std::span<const uint8_t> data) {
  if (failed_ != FsError::none) return failed_;
  if (committed_ || data.size() > size_ - written_) return failed_ = FsError::disk_full;
  const uint32_t cluster_bytes = volume_.cluster_bytes();
  while (!data.empty()) {
    const uint32_t held = written_ % cluster_bytes;
    const size_t index = written_ / cluster_bytes;
    const bool reaches_end = written_ + data.size() == size_;
    if (held > 0 || (data.size() < cluster_bytes && !reaches_end)) {
      // A cluster given in pieces is gathered first.
      const uint32_t count =
          static_cast<uint32_t>(std::min<size_t>(data.size(), cluster_bytes - held));
      std::memcpy(buffer_.data() + held, data.data(), count);
      written_ += count;
      data = data.subspan(count);
      if (held + count == cluster_bytes || written_ == size_)
        if (FsError error = volume_.write_clusters(clusters_[index], 1, buffer_.data(), held + count);
            error != FsError::none)
          return failed_ = error;
      continue;
    }
    // Whole clusters straight from `data`, a run of contiguous ones in one
    // write; the file's last cluster may be partly filled (the rest zeroed
    // rather than left with older data).
    const size_t whole = reaches_end ? (data.size() + cluster_bytes - 1) / cluster_bytes
                                     : data.size() / cluster_bytes;
    size_t run = 1;
    while (run < whole && clusters_[index + run] == clusters_[index + run - 1] + 1) ++run;
    const size_t bytes = std::min<size_t>(data.size(), run * cluster_bytes);
    if (FsError error = volume_.write_clusters(clusters_[index], static_cast<uint32_t>(run),
                                               data.data(), bytes);
        error != FsError::none)
      return failed_ = error;
    written_ += static_cast<uint32_t>(bytes);
    data = data.subspan(bytes);
  }
  return FsError::none;
}

FsError Fat12Writer::commit() {
  if (committed_) return FsError::none;
  if (failed_ != FsError::none) return failed_;
  if (written_ != size_) return failed_ = FsError::write_fault;  // an incomplete file never shows
  failed_ = volume_.commit_file(directory_, name_, when_, size_, clusters_, spare_);
  committed_ = failed_ == FsError::none;
  release_reservation();
  return failed_;
}

FsError Fat12Volume::for_each_slot(uint16_t directory, const SlotVisitor& visit,
                                   uint16_t* last_cluster) {
  if (directory == 0) {
    const uint8_t* root = system_area_.data() + layout_.root_start * sector_bytes;
    for (uint32_t i = 0; i < layout_.root_entries; ++i) {
      const uint32_t at = i * entry_bytes;
      if (!visit({layout_.root_start + at / sector_bytes, at % sector_bytes}, root + at)) break;
    }
    return FsError::none;
  }
  std::vector<uint16_t> clusters;
  const FsError error = table_.chain(directory, &clusters);
  if (error != FsError::none) return error;
  if (last_cluster) *last_cluster = clusters.back();
  for (uint16_t cluster : clusters) {
    const uint32_t lba = layout_.cluster_lba(cluster);
    const uint8_t* entries = nullptr;
    if (FsError read_error = cache_.sectors(lba, layout_.sectors_per_cluster, &entries);
        read_error != FsError::none)
      return read_error;
    for (uint32_t at = 0; at < layout_.cluster_bytes(); at += entry_bytes)
      if (!visit({lba + at / sector_bytes, at % sector_bytes}, entries + at)) return FsError::none;
  }
  return FsError::none;
}

// Whether a stored entry holds the name field `wanted` (as encode_entry
// stores it), in either case.
bool has_name(const uint8_t* raw, const uint8_t* wanted) {
  for (int i = 0; i < 11; ++i)
    if (fold_case(raw[i]) != static_cast<char>(wanted[i])) return false;
  return true;
}

FsError Fat12Volume::find(uint16_t directory, const std::string& name, Lookup* lookup) {
  *lookup = Lookup();
  uint8_t wanted[entry_bytes];
  encode_entry(name, 0, {}, 0, 0, wanted);
  auto visit = [&](const Slot& slot, const uint8_t* raw) {
    if (raw[0] == entry_end || raw[0] == entry_deleted) {
      if (!lookup->has_free_slot) {
        lookup->has_free_slot = true;
        lookup->free_slot = slot;
      }
      return raw[0] != entry_end;
    }
    if ((raw[11] & attr_volume_label) || !has_name(raw, wanted)) return true;
    lookup->found = true;
    lookup->entry = decode_entry(raw);
    lookup->slot = slot;
    return false;
  };
  return for_each_slot(directory, visit, &lookup->last_cluster);
}

// A subdirectory whose cluster is one of its ancestors' (cluster 0 is the
// root) would make the tree endless: the disk is damaged.
bool is_loop(uint16_t cluster, const std::vector<uint16_t>& ancestors) {
  return cluster < 2 || std::find(ancestors.begin(), ancestors.end(), cluster) != ancestors.end();
}

FsError Fat12Volume::locate(const DosPath& path, uint16_t* directory, std::string* name,
                            Lookup* lookup, std::vector<uint16_t>* trail) {
  *directory = 0;
  std::vector<uint16_t> ancestors = {0};
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const std::string component = canonical_name(path[i]);
    if (component.empty()) return FsError::path_not_found;
    const FsError error = find(*directory, component, lookup);
    if (error != FsError::none) return error;
    if (!lookup->found || !lookup->entry.is_directory()) return FsError::path_not_found;
    if (is_loop(lookup->entry.first_cluster, ancestors)) return FsError::corrupt;
    *directory = lookup->entry.first_cluster;
    ancestors.push_back(*directory);
  }
  if (trail) *trail = ancestors;
  *name = canonical_name(path.back());
  if (name->empty()) {
    *lookup = Lookup();
    return FsError::none;
  }
  return find(*directory, *name, lookup);
}

FsError Fat12Volume::open_directory(const DosPath& path, uint16_t* directory) {
  *directory = 0;
  if (path.empty()) return FsError::none;
  std::string name;
  Lookup lookup;
  std::vector<uint16_t> ancestors;
  const FsError error = locate(path, directory, &name, &lookup, &ancestors);
  if (error != FsError::none) return error;
  if (!lookup.found) return FsError::not_found;
  if (!lookup.entry.is_directory()) return FsError::not_directory;
  if (is_loop(lookup.entry.first_cluster, ancestors)) return FsError::corrupt;
  *directory = lookup.entry.first_cluster;
  return FsError::none;
}

FsError Fat12Volume::stat(const DosPath& path, DirEntry* entry) {
  if (path.empty()) {
    *entry = DirEntry{"", true, 0, {}};
    return FsError::none;
  }
  uint16_t directory = 0;
  std::string name;
  Lookup lookup;
  const FsError error = locate(path, &directory, &name, &lookup);
  if (error != FsError::none) return error;
  if (!lookup.found) return FsError::not_found;
  *entry = to_dir_entry(lookup.entry);
  return FsError::none;
}

FsError Fat12Volume::list(const DosPath& path, std::vector<DirEntry>* entries) {
  entries->clear();
  uint16_t directory = 0;
  const FsError error = open_directory(path, &directory);
  if (error != FsError::none) return error;
  auto visit = [&](const Slot&, const uint8_t* raw) {
    if (raw[0] == entry_end) return false;
    if (raw[0] == entry_deleted || raw[0] == '.' || (raw[11] & attr_volume_label)) return true;
    entries->push_back(to_dir_entry(decode_entry(raw)));
    return true;
  };
  return for_each_slot(directory, visit, nullptr);
}

FsError Fat12Volume::open_verify(const DosPath& path, std::unique_ptr<FileReader>* reader) {
  // A block device is read from the medium itself, once it holds the data.
  const bool from_medium = image_.is_block_device();
  if (from_medium)
    if (FsError error = image_.sync(); error != FsError::none) return error;
  return open_file(path, from_medium, reader);
}

FsError Fat12Volume::open_file(const DosPath& path, bool from_medium,
                               std::unique_ptr<FileReader>* reader) {
  if (path.empty()) return FsError::is_directory;
  uint16_t directory = 0;
  std::string name;
  Lookup lookup;
  FsError error = locate(path, &directory, &name, &lookup);
  if (error != FsError::none) return error;
  if (!lookup.found) return FsError::not_found;
  if (lookup.entry.is_directory()) return FsError::is_directory;
  std::vector<uint16_t> clusters;
  const uint32_t size = lookup.entry.size;
  if (size > 0) {
    error = table_.chain(lookup.entry.first_cluster, &clusters);
    if (error != FsError::none) return error;
    if (clusters.size() < (uint64_t{size} + cluster_bytes() - 1) / cluster_bytes())
      return FsError::corrupt;
  }
  *reader = std::make_unique<Fat12Reader>(image_, layout_, std::move(clusters), size, from_medium);
  return FsError::none;
}

FsError Fat12Volume::new_slot(uint16_t directory, const Lookup& lookup, uint16_t grow_with,
                              Slot* slot) {
  if (lookup.has_free_slot) {
    *slot = lookup.free_slot;
    return FsError::none;
  }
  if (directory == 0) return FsError::directory_full;
  const FsError error = write_clusters(grow_with, 1, nullptr, 0, true);
  if (error != FsError::none) return error;
  *slot = {layout_.cluster_lba(grow_with), 0};
  return FsError::none;
}

FsError Fat12Volume::make_directory(const DosPath& path, DosTimestamp when) {
  if (!writable()) return FsError::write_protected;
  if (path.empty()) return FsError::exists;
  uint16_t parent = 0;
  std::string name;
  Lookup lookup;
  FsError error = locate(path, &parent, &name, &lookup);
  if (error != FsError::none) return error;
  if (name.empty()) return FsError::path_not_found;
  if (lookup.found) return FsError::exists;
  const bool grow = !lookup.has_free_slot;
  if (grow && parent == 0) return FsError::directory_full;

  Reservation reservation{*this, {}};
  error = table_.reserve(grow ? 2 : 1, &reservation.clusters);
  if (error != FsError::none) return error;
  const uint16_t cluster = reservation.clusters[0];
  const uint16_t grow_with = grow ? reservation.clusters[1] : 0;

  uint8_t contents[2 * entry_bytes];
  encode_entry(".", attr_directory, when, cluster, 0, &contents[0]);
  encode_entry("..", attr_directory, when, parent, 0, &contents[entry_bytes]);
  error = write_clusters(cluster, 1, contents, sizeof contents, true);
  if (error != FsError::none) return error;
  Slot slot;
  error = new_slot(parent, lookup, grow_with, &slot);
  if (error != FsError::none) return error;

  const Fat12Table before = table_;
  table_.set(cluster, Fat12Table::end_of_chain);
  if (grow) {
    table_.set(lookup.last_cluster, grow_with);
    table_.set(grow_with, Fat12Table::end_of_chain);
  }
  error = write_table();
  if (error != FsError::none) {
    table_ = before;
    return error;
  }
  return write_entry(slot, [&](uint8_t* raw) {
    encode_entry(name, attr_directory, when, cluster, 0, raw);
  });
}

FsError Fat12Volume::create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                                 std::unique_ptr<FileWriter>* writer) {
  if (!writable()) return FsError::write_protected;
  if (path.empty()) return FsError::is_directory;
  uint16_t directory = 0;
  std::string name;
  Lookup lookup;
  FsError error = locate(path, &directory, &name, &lookup);
  if (error != FsError::none) return error;
  if (name.empty()) return FsError::path_not_found;
  if (lookup.found && lookup.entry.is_directory()) return FsError::is_directory;
  if (lookup.found && (lookup.entry.attributes & attr_read_only)) return FsError::access_denied;
  const bool grow = !lookup.found && !lookup.has_free_slot;
  if (grow && directory == 0) return FsError::directory_full;

  const uint64_t needed = (size + cluster_bytes() - 1) / cluster_bytes() + (grow ? 1 : 0);
  if (needed > table_.available()) return FsError::disk_full;
  std::vector<uint16_t> clusters;
  error = table_.reserve(static_cast<uint32_t>(needed), &clusters);
  if (error != FsError::none) return error;
  uint16_t spare = 0;
  if (grow) {
    spare = clusters.back();
    clusters.pop_back();
  }
  *writer = std::make_unique<Fat12Writer>(*this, directory, name, static_cast<uint32_t>(size),
                                          when, std::move(clusters), spare);
  return FsError::none;
}

FsError Fat12Volume::commit_file(uint16_t directory, const std::string& name, DosTimestamp when,
                                 uint32_t size, std::span<const uint16_t> clusters,
                                 uint16_t spare) {
  // Looked up again: the directory may have changed since the file was created.
  Lookup lookup;
  FsError error = find(directory, name, &lookup);
  if (error != FsError::none) return error;
  if (lookup.found && lookup.entry.is_directory()) return FsError::is_directory;
  Slot slot = lookup.slot;
  uint16_t grow_with = 0;
  Reservation late{*this, {}};
  if (!lookup.found) {
    if (!lookup.has_free_slot && directory != 0) {
      grow_with = spare;
      if (grow_with == 0) {
        error = table_.reserve(1, &late.clusters);
        if (error != FsError::none) return error;
        grow_with = late.clusters[0];
      }
    }
    error = new_slot(directory, lookup, grow_with, &slot);
    if (error != FsError::none) return error;
  }

  const Fat12Table before = table_;
  for (size_t i = 0; i < clusters.size(); ++i)
    table_.set(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : Fat12Table::end_of_chain);
  if (grow_with != 0) {
    table_.set(lookup.last_cluster, grow_with);
    table_.set(grow_with, Fat12Table::end_of_chain);
  }
  error = write_table();
  if (error != FsError::none) {
    table_ = before;
    return error;
  }
  const uint16_t first_cluster = clusters.empty() ? 0 : clusters[0];
  error = write_entry(slot, [&](uint8_t* raw) {
    if (lookup.found)
      stamp_entry(raw[11] | attr_archive, when, first_cluster, size, raw);
    else
      encode_entry(name, attr_archive, when, first_cluster, size, raw);
  });
  if (error != FsError::none || !lookup.found || lookup.entry.first_cluster == 0) return error;

  // The old contents go last. A damaged old chain is left allocated, and so
  // is a cluster another chain also uses (a cross-linked file): lost
  // clusters at worst, never a cluster freed under another file.
  std::vector<uint16_t> old_clusters;
  if (table_.chain(lookup.entry.first_cluster, &old_clusters) != FsError::none)
    return FsError::none;
  std::vector<bool> in_use;
  if (mark_clusters_in_use(slot, &in_use) != FsError::none) return FsError::none;
  for (uint16_t cluster : old_clusters)
    if (!in_use[cluster]) table_.set(cluster, 0);
  return write_table();
}

FsError Fat12Volume::mark_clusters_in_use(const Slot& except, std::vector<bool>* in_use) {
  in_use->assign(layout_.cluster_count + 2, false);
  std::vector<uint16_t> pending = {0}, seen = {0};  // directories, by first cluster
  std::vector<uint16_t> clusters;
  while (!pending.empty()) {
    const uint16_t directory = pending.back();
    pending.pop_back();
    auto visit = [&](const Slot& slot, const uint8_t* raw) {
      if (raw[0] == entry_end) return false;
      if (raw[0] == entry_deleted || raw[0] == '.' || (raw[11] & attr_volume_label) ||
          slot == except)
        return true;
      const Entry entry = decode_entry(raw);
      if (entry.first_cluster == 0) return true;
      table_.chain(entry.first_cluster, &clusters);  // a damaged chain: as far as it goes
      for (uint16_t cluster : clusters) (*in_use)[cluster] = true;
      if (entry.is_directory() && std::find(seen.begin(), seen.end(), entry.first_cluster) == seen.end()) {
        seen.push_back(entry.first_cluster);
        pending.push_back(entry.first_cluster);
      }
      return true;
    };
    if (FsError error = for_each_slot(directory, visit, nullptr); error != FsError::none)
      return error;
  }
  return FsError::none;
}

FsError Fat12Volume::free_bytes(uint64_t* bytes) {
  *bytes = uint64_t{table_.available()} * cluster_bytes();
  return FsError::none;
}

FsError Fat12Volume::write_entry(const Slot& slot, const std::function<void(uint8_t*)>& edit) {
  if (slot.lba < layout_.data_start) {  // the root directory, held in memory
    uint8_t* sector = system_area_.data() + slot.lba * sector_bytes;
    edit(sector + slot.offset);
    return image_.write_sectors(slot.lba, 1, sector);
  }
  uint8_t sector[sector_bytes];
  FsError error = cache_.read(uint64_t{slot.lba} * sector_bytes, sector_bytes, sector);
  if (error != FsError::none) return error;
  edit(sector + slot.offset);
  return cache_.write(slot.lba, 1, sector, sector_bytes, true);
}

FsError Fat12Volume::write_table() {
  // All copies in one write, so that an interruption cannot leave them
  // disagreeing about what is allocated. Should the write fail, the medium
  // no longer matches the system area held: it is read anew before its next
  // use.
  const std::vector<uint8_t>& table = table_.bytes();
  uint8_t* copies = system_area_.data() + layout_.fat_start * sector_bytes;
  for (uint32_t i = 0; i < layout_.fat_count; ++i)
    std::copy(table.begin(), table.end(), copies + i * table.size());
  return image_.write_sectors(layout_.fat_start, layout_.fat_sectors * layout_.fat_count, copies);
}

bool Fat12Volume::changed_on_medium() {
  on_medium_.resize(system_area_.size());
  // An unreadable medium counts as changed: mounting it again reports why.
  return image_.read_sectors(0, layout_.data_start, on_medium_.data()) != FsError::none ||
         on_medium_ != system_area_;
}

}  // namespace

std::unique_ptr<Volume> mount_fat12(FloppyImage& image, FsError* error) {
  uint8_t boot[sector_bytes];
  *error = image.read_sectors(0, 1, boot);
  if (*error != FsError::none) return nullptr;
  Layout layout;
  if (!parse_boot_sector(boot, image.geometry().total_sectors(), &layout)) {
    *error = FsError::corrupt;
    return nullptr;
  }
  std::vector<uint8_t> system_area(layout.system_bytes());
  *error = image.read_sectors(0, layout.data_start, system_area.data());
  if (*error != FsError::none) return nullptr;
  return std::make_unique<Fat12Volume>(image, layout, std::move(system_area));
}

}  // namespace host
