// FAT12 volumes: the boot sector's layout, directories of 32-byte 8.3
// entries, files as cluster chains. The system area (boot sector, allocation
// tables, root directory) and the directories read are held in a sector
// cache, the table also as a Fat12Table.
//
// Changes collect in memory as a batch, and complete_commits() writes them in an order
// that keeps the medium sound wherever the writing stops, whatever order the
// host or the drive puts the writes of one flush in, and whichever of their
// sectors land:
//   1. file data (written as it comes) and new directory clusters, which
//      nothing on the medium reaches yet; flush;
//   2. the tables: the batch's chains, and the chains freed by the batch
//      before, whose directory entries are durable now; flush;
//   3. where a directory on the medium grows, the link from its last
//      cluster, one sector in each table copy; flush;
//   4. the directory entries, each one sector; durable with the next flush.
// A crash leaves at most lost clusters, and a replaced file old or new: its
// entry changes in one sector, and its old chain is freed only once that is
// durable. The table copies may differ for a moment, each sound.
#include "platform/host/media/fat12_volume.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/host/media/consecutive_runs.h"
#include "platform/host/media/fat12_layout.h"
#include "platform/host/media/fat12_table.h"
#include "platform/host/media/little_endian.h"
#include "platform/host/media/sector_cache.h"
#include "platform/host/media/volume_contents.h"

namespace host {
namespace {

// The longest run of sectors a verify reads at once for the files in it.
constexpr size_t max_copied_run_bytes = 256 * 1024;
constexpr uint8_t attr_read_only = 0x01;
constexpr uint8_t attr_hidden = 0x02;
constexpr uint8_t attr_system = 0x04;
constexpr uint8_t attr_archive = 0x20;

using Layout = Fat12Layout;

char fold_case(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

std::string folded(std::string name) {
  for (char& c : name) c = fold_case(static_cast<uint8_t>(c));
  return name;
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
  entry.name = folded(entry_name(raw));
  entry.attributes = raw[11];
  entry.modified = {get16(raw + 24), get16(raw + 22)};
  entry.first_cluster = get16(raw + 26);
  entry.size = get32(raw + 28);
  return entry;
}

DirEntry to_dir_entry(const Entry& entry) {
  return {entry.name, entry.is_directory(), entry.is_directory() ? 0 : entry.size, entry.modified,
          (entry.attributes & (attr_hidden | attr_system)) != 0};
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
  Slot free_slot;             // the first deleted or never used entry
  uint16_t last_cluster = 0;  // of a subdirectory's chain, where it grows
};

class Fat12Volume;

// Runs of sectors read from the medium at once for the verifies of a batch,
// each by its first LBA.
class MediumCopy {
 public:
  void add(uint32_t lba, std::unique_ptr<uint8_t[]> bytes, size_t count) {
    runs_[lba] = {std::move(bytes), count};
  }
  // `bytes` from byte `offset`, when one run holds all of them.
  bool read(uint64_t offset, size_t bytes, uint8_t* out) const {
    auto run = runs_.upper_bound(static_cast<uint32_t>(offset / sector_bytes));
    if (run == runs_.begin()) return false;
    --run;
    const uint64_t start = uint64_t{run->first} * sector_bytes;
    if (offset + bytes > start + run->second.bytes) return false;
    std::memcpy(out, run->second.data.get() + (offset - start), bytes);
    return true;
  }

 private:
  struct Run {
    std::unique_ptr<uint8_t[]> data;
    size_t bytes = 0;
  };
  std::map<uint32_t, Run> runs_;
};

// A file read through its chain, each run of contiguous clusters in one read:
// as the volume's cache gives file data, or, to verify what was written,
// from the medium itself (past the host's cache on a block device), where
// `copy` holds none of it. Only the first kind keeps the cache, which a
// verify's volume drops at any change.
class Fat12Reader final : public FileReader {
 public:
  Fat12Reader(SectorCache& cache, const Layout& layout, std::vector<uint16_t> clusters,
              uint32_t size, bool from_medium, std::shared_ptr<const MediumCopy> copy)
      : image_(cache.image()),
        cache_(from_medium ? nullptr : &cache),
        copy_(std::move(copy)),
        layout_(layout),
        clusters_(std::move(clusters)),
        size_(size) {}

  uint64_t size() const override { return size_; }
  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override;

 private:
  FloppyImage& image_;
  SectorCache* cache_;
  std::shared_ptr<const MediumCopy> copy_;
  Layout layout_;
  std::vector<uint16_t> clusters_;  // at least enough for size_
  uint32_t size_;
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
    FsError error = FsError::none;
    if (cache_)
      error = cache_->read_data(medium_offset, count, out);
    else if (!copy_ || !copy_->read(medium_offset, count, out))
      error = image_.read_from_medium(medium_offset, count, out);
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
  uint64_t batches_dropped_;  // the volume's count at creation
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
  // `from_medium`: every read past the host's cache, nothing written (a
  // verify, the report).
  Fat12Volume(FloppyImage& image, const Layout& layout, const uint8_t* system_area,
              bool from_medium)
      : image_(image),
        from_medium_(from_medium),
        cache_(image, from_medium),
        layout_(layout),
        table_(table_bytes(system_area), layout.cluster_count) {
    cache_.pin(0, layout.data_start, system_area);
  }

  bool writable() const override { return !from_medium_ && !image_.write_protected(); }
  FsError stat(const DosPath& path, DirEntry* entry) override;
  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override;
  FsError make_directory(const DosPath& path, DosTimestamp when) override;
  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    return open_file(path, reader);
  }
  FsError open_verify(const DosPath& path, std::unique_ptr<FileReader>* reader) override;
  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override;
  FsError free_bytes(uint64_t* bytes) override;
  FsError flush() override;
  FsError complete_commits() override;
  FsError write_again() override { return cache_.rewrite_and_flush(); }
  FsError drop_unsettled(std::vector<std::string>* files) override;
  FsError remove_file(const DosPath& path) override;
  bool written_figures(TreeFigures* figures) override;
  bool differs_on_medium() override;
  bool changed_on_medium() override;
  void drop_cache() override {
    view_.reset();
    cache_.drop();
  }

  // For writers.
  uint32_t cluster_bytes() const { return layout_.cluster_bytes(); }
  uint64_t batches_dropped() const { return batches_dropped_; }
  // File data: `count` clusters from `first` in one write, `bytes` of data
  // and zeros after.
  FsError write_clusters(uint16_t first, uint32_t count, const uint8_t* data, size_t bytes) {
    view_.reset();
    return cache_.write_data(layout_.cluster_lba(first), count * layout_.sectors_per_cluster, data,
                             bytes);
  }
  void release(std::span<const uint16_t> clusters) { table_.release(clusters); }
  // Links the written `clusters` into a chain and enters it in `directory`
  // under `name`, replacing (and, once settled, freeing) a file of that name.
  FsError commit_file(uint16_t directory, const std::string& name, DosTimestamp when, uint32_t size,
                      std::span<const uint16_t> clusters, uint16_t spare);

 private:
  // Visits each entry slot of a directory (0: the root) in order, calling
  // `visit(slot, raw)` until it returns false.
  template <typename Visit>
  FsError for_each_slot(uint16_t directory, Visit visit, uint16_t* last_cluster);
  FsError find(uint16_t directory, const std::string& name, Lookup* lookup);
  // Resolves all but the last component of a non-empty path to `*directory`
  // and looks up the last one, `*name` in canonical form ("" when it cannot be
  // a DOS name, then never found).
  // `*trail` receives the directories from the root (0) down to `*directory`.
  FsError locate(const DosPath& path, uint16_t* directory, std::string* name, Lookup* lookup,
                 std::vector<uint16_t>* trail = nullptr);
  // The file at `path`: is_directory or not_found when there is none.
  FsError locate_file(const DosPath& path, std::string* name, Lookup* lookup);
  FsError open_directory(const DosPath& path, uint16_t* directory);
  FsError open_file(const DosPath& path, std::unique_ptr<FileReader>* reader);
  // The slot for a new entry: the free one, or the first of cluster `grow_with`
  // appended to a full subdirectory (written zeroed now, linked in the table
  // only when it is next written).
  FsError new_slot(uint16_t directory, const Lookup& lookup, uint16_t grow_with, Slot* slot);
  // A cluster taken by this batch, written as a new cluster and forgotten
  // when the batch is dropped.
  FsError fresh_cluster(uint16_t cluster, const uint8_t* data, size_t bytes);
  FsError write_entry(const Slot& slot, const std::function<void(uint8_t*)>& edit);
  // Claims `cluster` for the batch, pointing at `next`.
  void link(uint16_t cluster, uint16_t next);
  // The cluster a full directory whose chain ends at `last` grows by:
  // `offered` (a spare the writer set aside, or 0) when it will do.
  FsError growth_cluster(uint16_t last, uint16_t offered, std::vector<uint16_t>* late,
                         uint16_t* grow);
  // Grows the directory whose chain ends at `last` by `grow`, a fresh
  // cluster. A chain on the medium is linked at step 3 of complete_commits().
  void grow_directory(uint16_t last, uint16_t grow);
  // Old clusters of a chain replaced or removed, to be freed once its entry's
  // change is durable; those another chain reached from the tree also uses
  // (a cross-linked file) are kept: lost clusters at worst, never a cluster
  // freed under another file.
  void free_after_settling(uint16_t first, const Slot& entry);
  // Marks in `*in_use` every cluster of every chain the directory tree
  // reaches, but for the entry at `except`. Fails, marking unfinished, when a
  // directory cannot be read.
  FsError mark_clusters_in_use(const Slot& except, std::vector<bool>* in_use);
  // Changes the table sectors of every copy to the table as held, with the
  // batch's links of chains on the medium left out unless `with_links`.
  FsError render_tables(bool with_links);
  // Writes the changes of `turn`, then flushes.
  FsError write_and_flush(WriteTurn turn);
  // Reads view_ from the medium: the system area in one read, then the
  // sectors the last settled batch wrote, each run of contiguous ones in
  // one read.
  FsError read_view();

  std::vector<uint8_t> table_bytes(const uint8_t* system_area) const {
    const uint8_t* first = system_area + layout_.fat_start * sector_bytes;
    return std::vector<uint8_t>(first, first + layout_.fat_sectors * sector_bytes);
  }

  FloppyImage& image_;
  bool from_medium_;
  SectorCache cache_;
  Layout layout_;
  Fat12Table table_;

  // The batch: the changes since the commits were last completed.
  struct Link {
    uint16_t last;  // the end of a directory's chain on the medium
    uint16_t was;   // its entry there
    uint16_t grow;  // the fresh cluster it now leads to
  };
  struct Batch {
    bool changed = false;
    std::vector<bool> taken;  // by cluster: claimed by this batch
    std::vector<Link> links;
    std::vector<uint16_t> frees;              // of chains this batch replaced or removed
    std::vector<std::string> files;           // made, replaced or removed, for the report
    std::vector<uint32_t> written_sectors;    // of clusters taken and entries changed, by LBA
    std::vector<uint32_t> directory_sectors;  // of those, the directories' own
    int64_t files_added = 0;
    int64_t bytes_added = 0;
  } batch_;
  // Where complete_commits() stopped, to go on from there after a retry.
  enum class Step { data, tables, links, entries } step_ = Step::data;
  // Freed by settled batches: freed on the medium after the next flush.
  std::vector<uint16_t> frees_;
  uint64_t batches_dropped_ = 0;
  // What the tree held as of the last completed commits, counted once.
  bool figures_known_ = false;
  TreeFigures figures_;
  // The sectors outside the system area the last settled batch wrote, and
  // of those the directories' own, in order.
  std::vector<uint32_t> settled_sectors_, settled_directory_sectors_;
  // A verify's volume: what it read at once of those.
  std::shared_ptr<const MediumCopy> copy_;
  // The medium as the verifies of one settled batch read it, and its
  // cache's arrivals when what it held was last found as written.
  std::unique_ptr<Fat12Volume> view_;
  uint64_t view_checked_ = 0;
};

// Clusters set aside for one change; those not linked into the table by the
// end of it go back to the free pool.
struct Reservation {
  Fat12Volume& volume;
  std::vector<uint16_t> clusters;
  ~Reservation() { volume.release(clusters); }
};

Fat12Writer::Fat12Writer(Fat12Volume& volume, uint16_t directory, std::string name, uint32_t size,
                         DosTimestamp when, std::vector<uint16_t> clusters, uint16_t spare)
    : volume_(volume),
      batches_dropped_(volume.batches_dropped()),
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
  // Its clusters may have gone back to the free pool with a dropped batch.
  if (volume_.batches_dropped() != batches_dropped_) return failed_ = FsError::medium_changed;
  // A write that fails leaves the writer as it was, so that a retry can give
  // the same data again.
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
      if (held + count == cluster_bytes || written_ + count == size_)
        if (FsError error =
                volume_.write_clusters(clusters_[index], 1, buffer_.data(), held + count);
            error != FsError::none)
          return error;
      written_ += count;
      data = data.subspan(count);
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
      return error;
    written_ += static_cast<uint32_t>(bytes);
    data = data.subspan(bytes);
  }
  return FsError::none;
}

FsError Fat12Writer::commit() {
  if (committed_) return FsError::none;
  if (failed_ != FsError::none) return failed_;
  if (volume_.batches_dropped() != batches_dropped_) return failed_ = FsError::medium_changed;
  if (written_ != size_) return failed_ = FsError::write_fault;  // an incomplete file never shows
  failed_ = volume_.commit_file(directory_, name_, when_, size_, clusters_, spare_);
  committed_ = failed_ == FsError::none;
  release_reservation();
  return failed_;
}

template <typename Visit>
FsError Fat12Volume::for_each_slot(uint16_t directory, Visit visit, uint16_t* last_cluster) {
  if (directory == 0) {
    const uint8_t* root = nullptr;
    if (FsError error = cache_.sectors(layout_.root_start, layout_.root_sectors, &root);
        error != FsError::none)
      return error;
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
    if (!is_listed_entry(raw)) return true;
    entries->push_back(to_dir_entry(decode_entry(raw)));
    return true;
  };
  return for_each_slot(directory, visit, nullptr);
}

FsError Fat12Volume::open_verify(const DosPath& path, std::unique_ptr<FileReader>* reader) {
  if (from_medium_) return open_file(path, reader);
  // One reading of the medium serves the verifies of a batch.
  if (!view_)
    if (FsError error = read_view(); error != FsError::none) return error;
  Fat12Volume& view = *view_;
  if (FsError error = view.open_read(path, reader); error != FsError::none) return error;
  // What the view read to find the file (the system area, the directories
  // on its path) is what was written there: looked at again whenever it
  // read more.
  if (view.cache_.arrivals() == view_checked_) return FsError::none;
  bool differs = false;
  cache_.for_each_expected([&](uint32_t lba, const uint8_t* expected) {
    const uint8_t* on_medium = view.cache_.held(lba);
    differs = on_medium != nullptr && std::memcmp(on_medium, expected, sector_bytes) != 0;
    return !differs;
  });
  if (differs) {
    reader->reset();
    return FsError::not_found;
  }
  view_checked_ = view.cache_.arrivals();
  return FsError::none;
}

FsError Fat12Volume::read_view() {
  const std::unique_ptr<uint8_t[]> system_area(new uint8_t[layout_.system_bytes()]);
  if (FsError error = image_.read_from_medium(0, layout_.system_bytes(), system_area.get());
      error != FsError::none)
    return error;
  // Read with this volume's layout: a boot sector that no longer gives it
  // differs from the one held, which the verify then finds.
  auto view = std::make_unique<Fat12Volume>(image_, layout_, system_area.get(), true);
  auto copy = std::make_shared<MediumCopy>();
  for (size_t first = 0, end; first < settled_sectors_.size(); first = end) {
    end = run_end(settled_sectors_, first);
    const uint32_t lba = settled_sectors_[first];
    const size_t bytes = (end - first) * sector_bytes;
    // A long run is left to the files in it, each read on its own: a copy of
    // it would only add to what is held. A run that cannot be read now is
    // read again, and fails, where a verify needs it.
    if (bytes > max_copied_run_bytes) continue;
    std::unique_ptr<uint8_t[]> run(new uint8_t[bytes]);
    if (image_.read_from_medium(uint64_t{lba} * sector_bytes, bytes, run.get()) != FsError::none)
      continue;
    for (uint32_t directory_lba : settled_directory_sectors_)
      if (directory_lba >= lba && directory_lba < lba + bytes / sector_bytes)
        view->cache_.pin(directory_lba, 1, run.get() + size_t{directory_lba - lba} * sector_bytes);
    copy->add(lba, std::move(run), bytes);
  }
  view->copy_ = std::move(copy);
  view_ = std::move(view);
  view_checked_ = 0;
  return FsError::none;
}

FsError Fat12Volume::locate_file(const DosPath& path, std::string* name, Lookup* lookup) {
  if (path.empty()) return FsError::is_directory;
  uint16_t directory = 0;
  const FsError error = locate(path, &directory, name, lookup);
  if (error != FsError::none) return error;
  if (!lookup->found) return FsError::not_found;
  return lookup->entry.is_directory() ? FsError::is_directory : FsError::none;
}

FsError Fat12Volume::open_file(const DosPath& path, std::unique_ptr<FileReader>* reader) {
  std::string name;
  Lookup lookup;
  FsError error = locate_file(path, &name, &lookup);
  if (error != FsError::none) return error;
  std::vector<uint16_t> clusters;
  const uint32_t size = lookup.entry.size;
  if (size > 0) {
    error = table_.chain(lookup.entry.first_cluster, &clusters);
    if (error != FsError::none) return error;
    if (clusters.size() < (uint64_t{size} + cluster_bytes() - 1) / cluster_bytes())
      return FsError::corrupt;
  }
  *reader = std::make_unique<Fat12Reader>(cache_, layout_, std::move(clusters), size, from_medium_,
                                          copy_);
  return FsError::none;
}

FsError Fat12Volume::fresh_cluster(uint16_t cluster, const uint8_t* data, size_t bytes) {
  view_.reset();
  const uint32_t count = layout_.sectors_per_cluster;
  uint8_t* memory = nullptr;
  if (FsError error = cache_.change(layout_.cluster_lba(cluster), count, WriteTurn::fresh, &memory);
      error != FsError::none)
    return error;
  for (uint32_t sector = 0; sector < count; ++sector)
    batch_.directory_sectors.push_back(layout_.cluster_lba(cluster) + sector);
  if (bytes > 0) std::memcpy(memory, data, bytes);
  std::memset(memory + bytes, 0, size_t{count} * sector_bytes - bytes);
  return FsError::none;
}

void Fat12Volume::link(uint16_t cluster, uint16_t next) {
  if (batch_.taken.empty()) batch_.taken.assign(layout_.cluster_count + 2, false);
  batch_.taken[cluster] = true;
  for (uint32_t sector = 0; sector < layout_.sectors_per_cluster; ++sector)
    batch_.written_sectors.push_back(layout_.cluster_lba(cluster) + sector);
  table_.set(cluster, next);
}

FsError Fat12Volume::growth_cluster(uint16_t last, uint16_t offered, std::vector<uint16_t>* late,
                                    uint16_t* grow) {
  const bool on_medium = batch_.taken.empty() || !batch_.taken[last];
  const uint16_t now = table_.get(last);
  if (offered != 0 && (!on_medium || Fat12Table::end_of_chain_towards(last, now, offered) != 0)) {
    *grow = offered;
    return FsError::none;
  }
  const FsError error = on_medium ? table_.reserve_linkable(last, late) : table_.reserve(1, late);
  if (error != FsError::none) return error;
  *grow = late->back();
  return FsError::none;
}

void Fat12Volume::grow_directory(uint16_t last, uint16_t grow) {
  if (batch_.taken.empty() || !batch_.taken[last])
    batch_.links.push_back({last, table_.get(last), grow});
  link(grow, Fat12Table::end_of_chain);
  table_.set(last, grow);
}

FsError Fat12Volume::new_slot(uint16_t directory, const Lookup& lookup, uint16_t grow_with,
                              Slot* slot) {
  if (lookup.has_free_slot) {
    *slot = lookup.free_slot;
    return FsError::none;
  }
  if (directory == 0) return FsError::directory_full;
  const FsError error = fresh_cluster(grow_with, nullptr, 0);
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
  error = table_.reserve(1, &reservation.clusters);
  if (error != FsError::none) return error;
  const uint16_t cluster = reservation.clusters[0];
  uint16_t grow_with = 0;
  if (grow) {
    error = growth_cluster(lookup.last_cluster, 0, &reservation.clusters, &grow_with);
    if (error != FsError::none) return error;
  }

  uint8_t contents[2 * entry_bytes];
  encode_entry(".", attr_directory, when, cluster, 0, &contents[0]);
  encode_entry("..", attr_directory, when, parent, 0, &contents[entry_bytes]);
  Slot slot;
  error = fresh_cluster(cluster, contents, sizeof contents);
  if (error == FsError::none) error = new_slot(parent, lookup, grow_with, &slot);
  if (error == FsError::none)
    error = write_entry(
        slot, [&](uint8_t* raw) { encode_entry(name, attr_directory, when, cluster, 0, raw); });
  if (error != FsError::none) {
    for (uint16_t unused : reservation.clusters)
      cache_.forget(layout_.cluster_lba(unused), layout_.sectors_per_cluster);
    return error;
  }
  link(cluster, Fat12Table::end_of_chain);
  if (grow) grow_directory(lookup.last_cluster, grow_with);
  batch_.changed = true;
  return FsError::none;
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
  *writer = std::make_unique<Fat12Writer>(*this, directory, name, static_cast<uint32_t>(size), when,
                                          std::move(clusters), spare);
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
      error = growth_cluster(lookup.last_cluster, spare, &late.clusters, &grow_with);
      if (error != FsError::none) return error;
    }
    error = new_slot(directory, lookup, grow_with, &slot);
    if (error != FsError::none) return error;
  }
  const uint16_t first_cluster = clusters.empty() ? 0 : clusters[0];
  error = write_entry(slot, [&](uint8_t* raw) {
    if (lookup.found)
      stamp_entry(raw[11] | attr_archive, when, first_cluster, size, raw);
    else
      encode_entry(name, attr_archive, when, first_cluster, size, raw);
  });
  if (error != FsError::none) {
    if (grow_with != 0) cache_.forget(layout_.cluster_lba(grow_with), layout_.sectors_per_cluster);
    return error;
  }
  for (size_t i = 0; i < clusters.size(); ++i)
    link(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : Fat12Table::end_of_chain);
  if (grow_with != 0) grow_directory(lookup.last_cluster, grow_with);
  if (lookup.found && lookup.entry.first_cluster != 0)
    free_after_settling(lookup.entry.first_cluster, slot);
  batch_.changed = true;
  batch_.files.push_back(name);
  batch_.files_added += lookup.found ? 0 : 1;
  batch_.bytes_added += int64_t{size} - (lookup.found ? int64_t{lookup.entry.size} : 0);
  return FsError::none;
}

FsError Fat12Volume::remove_file(const DosPath& path) {
  if (!writable()) return FsError::write_protected;
  std::string name;
  Lookup lookup;
  FsError error = locate_file(path, &name, &lookup);
  if (error != FsError::none) return error;
  error = write_entry(lookup.slot, [](uint8_t* raw) { raw[0] = entry_deleted; });
  if (error != FsError::none) return error;
  if (lookup.entry.first_cluster != 0) free_after_settling(lookup.entry.first_cluster, lookup.slot);
  batch_.changed = true;
  batch_.files.push_back(name);
  batch_.files_added -= 1;
  batch_.bytes_added -= lookup.entry.size;
  return FsError::none;
}

void Fat12Volume::free_after_settling(uint16_t first, const Slot& entry) {
  std::vector<uint16_t> old_clusters;
  if (table_.chain(first, &old_clusters) != FsError::none) return;  // damaged: left allocated
  std::vector<bool> in_use;
  if (mark_clusters_in_use(entry, &in_use) != FsError::none) return;
  for (uint16_t cluster : old_clusters)
    if (!in_use[cluster]) batch_.frees.push_back(cluster);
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
      if (!is_listed_entry(raw) || slot == except) return true;
      const Entry entry = decode_entry(raw);
      if (entry.first_cluster == 0) return true;
      table_.chain(entry.first_cluster, &clusters);  // a damaged chain: as far as it goes
      for (uint16_t cluster : clusters) (*in_use)[cluster] = true;
      if (entry.is_directory() &&
          std::find(seen.begin(), seen.end(), entry.first_cluster) == seen.end()) {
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
  view_.reset();
  uint8_t* sector = nullptr;
  if (FsError error = cache_.change(slot.lba, 1, WriteTurn::directory, &sector);
      error != FsError::none)
    return error;
  edit(sector + slot.offset);
  batch_.written_sectors.push_back(slot.lba);
  batch_.directory_sectors.push_back(slot.lba);
  return FsError::none;
}

FsError Fat12Volume::render_tables(bool with_links) {
  Fat12Table shown = table_;
  if (!with_links)
    for (const Link& pending : batch_.links)
      shown.set(pending.last,
                Fat12Table::end_of_chain_towards(pending.last, pending.was, pending.grow));
  const uint8_t* bytes = shown.bytes().data();
  for (uint32_t copy = 0; copy < layout_.fat_count; ++copy)
    for (uint32_t sector = 0; sector < layout_.fat_sectors; ++sector) {
      const uint32_t lba = layout_.fat_start + copy * layout_.fat_sectors + sector;
      const uint8_t* wanted = bytes + size_t{sector} * sector_bytes;
      const uint8_t* held = nullptr;
      if (FsError error = cache_.sectors(lba, 1, &held); error != FsError::none) return error;
      if (std::memcmp(held, wanted, sector_bytes) == 0) continue;
      uint8_t* memory = nullptr;
      if (FsError error = cache_.change(lba, 1, WriteTurn::table, &memory); error != FsError::none)
        return error;
      std::memcpy(memory, wanted, sector_bytes);
    }
  return FsError::none;
}

FsError Fat12Volume::write_and_flush(WriteTurn turn) {
  if (FsError error = cache_.write_turn(turn, turn == WriteTurn::table); error != FsError::none)
    return error;
  return cache_.flush();
}

FsError Fat12Volume::complete_commits() {
  if (!batch_.changed) return FsError::none;
  view_.reset();
  if (step_ == Step::data) {
    if (FsError error = write_and_flush(WriteTurn::fresh); error != FsError::none) return error;
    step_ = Step::tables;
  }
  if (step_ == Step::tables) {
    // The entries of the batch before are durable now: its old chains go.
    for (uint16_t cluster : frees_) table_.set(cluster, 0);
    if (FsError error = render_tables(false); error != FsError::none) return error;
    if (FsError error = write_and_flush(WriteTurn::table); error != FsError::none) return error;
    step_ = Step::links;
  }
  if (step_ == Step::links) {
    if (!batch_.links.empty()) {
      if (FsError error = render_tables(true); error != FsError::none) return error;
      if (FsError error = write_and_flush(WriteTurn::table); error != FsError::none) return error;
    }
    step_ = Step::entries;
  }
  if (FsError error = cache_.write_turn(WriteTurn::directory); error != FsError::none) return error;
  cache_.end_batch();
  for (std::vector<uint32_t>* sectors : {&batch_.written_sectors, &batch_.directory_sectors}) {
    std::sort(sectors->begin(), sectors->end());
    sectors->erase(std::unique(sectors->begin(), sectors->end()), sectors->end());
  }
  settled_sectors_ = std::move(batch_.written_sectors);
  settled_directory_sectors_ = std::move(batch_.directory_sectors);
  frees_ = std::move(batch_.frees);
  if (figures_known_) {
    figures_.files =
        static_cast<uint64_t>(static_cast<int64_t>(figures_.files) + batch_.files_added);
    figures_.file_bytes =
        static_cast<uint64_t>(static_cast<int64_t>(figures_.file_bytes) + batch_.bytes_added);
  }
  batch_ = Batch{};
  step_ = Step::data;
  return FsError::none;
}

FsError Fat12Volume::flush() {
  if (FsError error = complete_commits(); error != FsError::none) return error;
  if (FsError error = cache_.flush(); error != FsError::none) return error;
  if (frees_.empty()) return FsError::none;
  view_.reset();
  // The old chains of the last batch, now that its entries are durable.
  for (uint16_t cluster : frees_) table_.set(cluster, 0);
  if (FsError error = render_tables(false); error != FsError::none) return error;
  if (FsError error = write_and_flush(WriteTurn::table); error != FsError::none) return error;
  cache_.end_batch();
  frees_.clear();
  return FsError::none;
}

FsError Fat12Volume::drop_unsettled(std::vector<std::string>* files) {
  files->clear();
  if (!batch_.changed && !cache_.unflushed()) return FsError::none;
  // Entries written but perhaps not put back: the files they name.
  const std::vector<std::string> at_risk =
      step_ == Step::entries ? batch_.files : std::vector<std::string>{};
  view_.reset();
  cache_.undo_batch();
  const uint8_t* first_table = nullptr;
  if (cache_.sectors(layout_.fat_start, layout_.fat_sectors, &first_table) == FsError::none)
    table_ = Fat12Table(
        std::vector<uint8_t>(first_table, first_table + layout_.fat_sectors * sector_bytes),
        layout_.cluster_count);
  batch_ = Batch{};
  step_ = Step::data;
  ++batches_dropped_;
  // On the medium, the entries are put back first, then the tables.
  FsError error = write_and_flush(WriteTurn::directory);
  if (error == FsError::none) error = write_and_flush(WriteTurn::table);
  if (error != FsError::none) *files = at_risk;
  return error;
}

bool Fat12Volume::written_figures(TreeFigures* figures) {
  if (from_medium_) return false;
  if (!figures_known_) {
    VolumeContents contents;
    if (count_contents(*this, &contents) != FsError::none) return false;
    // What the walk saw of the batch is not settled yet.
    figures_.files =
        static_cast<uint64_t>(static_cast<int64_t>(contents.files) - batch_.files_added);
    figures_.file_bytes =
        static_cast<uint64_t>(static_cast<int64_t>(contents.file_bytes) - batch_.bytes_added);
    figures_known_ = true;
  }
  *figures = figures_;
  figures->free_bytes = uint64_t{table_.available()} * cluster_bytes();
  return true;
}

bool Fat12Volume::changed_on_medium() {
  const std::unique_ptr<uint8_t[]> on_medium(new uint8_t[layout_.system_bytes()]);
  // An unreadable medium counts as changed: mounting it again reports why.
  if (image_.read(0, layout_.system_bytes(), on_medium.get()) != FsError::none) return true;
  for (uint32_t lba = 0; lba < layout_.data_start; ++lba)
    if (std::memcmp(on_medium.get() + size_t{lba} * sector_bytes, cache_.expected_on_medium(lba),
                    sector_bytes) != 0)
      return true;
  return false;
}

bool Fat12Volume::differs_on_medium() {
  std::vector<uint32_t> sectors;
  std::vector<const uint8_t*> expected;
  cache_.for_each_expected([&](uint32_t lba, const uint8_t* sector) {
    sectors.push_back(lba);
    expected.push_back(sector);
    return true;
  });
  // Each run of contiguous sectors in one read.
  std::vector<uint8_t> on_medium;
  for (size_t first = 0, end; first < sectors.size(); first = end) {
    end = run_end(sectors, first);
    on_medium.resize((end - first) * sector_bytes);
    if (image_.read_from_medium(uint64_t{sectors[first]} * sector_bytes, on_medium.size(),
                                on_medium.data()) != FsError::none)
      return true;
    for (size_t i = first; i < end; ++i)
      if (std::memcmp(on_medium.data() + (i - first) * sector_bytes, expected[i], sector_bytes) !=
          0)
        return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Volume> mount_fat12(FloppyImage& image, FsError* error, bool from_medium) {
  auto read = [&](uint32_t count, uint8_t* out) {
    return from_medium ? image.read_from_medium(0, size_t{count} * sector_bytes, out)
                       : image.read_sectors(0, count, out);
  };
  uint8_t boot[sector_bytes];
  *error = read(1, boot);
  if (*error != FsError::none) return nullptr;
  Layout layout;
  if (!parse_boot_sector(boot, image.geometry().total_sectors(), &layout)) {
    *error = FsError::corrupt;
    return nullptr;
  }
  std::vector<uint8_t> system_area(layout.system_bytes());
  *error = read(layout.data_start, system_area.data());
  if (*error != FsError::none) return nullptr;
  return std::make_unique<Fat12Volume>(image, layout, system_area.data(), from_medium);
}

}  // namespace host
