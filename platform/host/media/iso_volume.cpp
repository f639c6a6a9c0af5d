// An ISO 9660 image as a read-only DOS volume, over the home's read-only
// medium. The volume reads it itself, each directory extent and each file's
// requested range in one read, and parses the directory records here: the
// plain names are the ones DOS sees, even where Rock Ridge ones are present,
// and every extent is checked against the image before it is read. A CD
// never changes: each directory is read once, on first use.
#include "platform/host/media/iso_volume.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "platform/host/hosted_dos/dos_local_time.h"
#include "platform/host/media/block_medium.h"
#include "platform/host/media/iso_recording_time.h"
#include "platform/host/media/little_endian.h"

namespace host {

namespace {

constexpr uint32_t block_bytes = 2048;
constexpr uint32_t descriptor_block = 16;
// The primary volume descriptor: its type, then the standard's identifier.
constexpr uint8_t primary_descriptor_type = 1;
constexpr char standard_id[] = "CD001";
constexpr size_t standard_id_offset = 1;
constexpr size_t volume_space_offset = 80;  // the volume's size in blocks
constexpr size_t root_record_offset = 156;
// No real CD directory comes near this; it bounds what a hostile one costs.
constexpr uint32_t max_directory_bytes = 4u << 20;
// Deeper than any DOS path reaches; directories below are invisible.
constexpr size_t max_depth = 32;

// Directory record layout (fields are stored both-endian; the little-endian
// half is used).
constexpr size_t record_minimum = 34;
constexpr size_t record_attribute_blocks = 1;  // data starts after them
constexpr size_t record_extent = 2;
constexpr size_t record_size = 10;
constexpr size_t record_time = 18;
constexpr size_t record_flags = 25;
constexpr size_t record_unit_size = 26;
constexpr size_t record_gap = 27;
constexpr size_t record_name_length = 32;
constexpr size_t record_name = 33;
constexpr uint8_t flag_directory = 0x02;
constexpr uint8_t flag_associated = 0x04;
constexpr uint8_t flag_multi_extent = 0x80;

uint64_t first_data_block(const uint8_t* record) {
  return uint64_t{get32(record + record_extent)} + record[record_attribute_blocks];
}

uint64_t blocks_for(uint64_t bytes) { return (bytes + block_bytes - 1) / block_bytes; }

// One visible entry of a directory.
struct IsoEntry {
  std::string name;  // canonical DOS name; "" for the root
  bool is_directory = false;
  uint32_t first_block = 0;
  uint32_t size = 0;
  DosTimestamp modified;
  bool readable = true;  // false: reading it fails as a damaged CD's sector does
};

DirEntry to_dir_entry(const IsoEntry& iso_entry) {
  DirEntry entry;
  entry.name = iso_entry.name;
  entry.is_directory = iso_entry.is_directory;
  entry.size = iso_entry.is_directory ? 0 : iso_entry.size;
  entry.modified = iso_entry.modified;
  return entry;
}

// The DOS name of an ISO 9660 name ("README.TXT;1", "README."), or "".
std::string dos_name_of(std::string_view iso_name) {
  iso_name = iso_name.substr(0, iso_name.find(';'));
  if (!iso_name.empty() && iso_name.back() == '.') iso_name.remove_suffix(1);
  return canonical_name(iso_name);
}

DosTimestamp recording_time(const uint8_t* bytes) {
  return dos_timestamp_from_time(iso_recording_time(bytes));
}

// The open image, shared by the volume and the readers it hands out.
class IsoImage {
 public:
  explicit IsoImage(std::unique_ptr<BlockMedium> medium)
      : medium_(std::move(medium)),
        blocks_(std::min<uint64_t>(medium_->size_bytes() / block_bytes, INT32_MAX)) {}
  IsoImage(const IsoImage&) = delete;
  IsoImage& operator=(const IsoImage&) = delete;

  // Whether `bytes` from `first_block` lie wholly inside the image.
  bool contains(uint64_t first_block, uint64_t bytes) const {
    return first_block <= blocks_ && blocks_for(bytes) <= blocks_ - first_block;
  }

  // `bytes` from `offset` of the extent at `first_block`, in one read.
  FsError read(uint64_t first_block, uint64_t offset, size_t bytes, uint8_t* out) const {
    if (!contains(first_block, offset + bytes)) return FsError::sector_not_found;
    return medium_->read(first_block * block_bytes + offset, bytes, out);
  }

  uint64_t blocks() const { return blocks_; }

 private:
  std::unique_ptr<BlockMedium> medium_;
  uint64_t blocks_;  // whole blocks in the image, at most 2^31 - 1
};

// What one directory record shows DOS.
enum class Record {
  shown,   // an entry; it may still be unreadable
  hidden,  // no DOS name, or nothing DOS would see
  damaged  // the directory holding it cannot be trusted: reading it fails
};

// A name DOS could be tricked by, or no name at all: the signs of a damaged
// or forged directory, never written by a mastering program.
bool is_forged_name(std::string_view iso_name) {
  return iso_name.empty() || iso_name.find("..") != std::string_view::npos ||
         iso_name.find_first_of("/\\") != std::string_view::npos;
}

// Parses one directory record into `entry`. A record whose data cannot be
// read as one plain extent inside the image (beyond its end, several extents,
// interleaved, a directory looping back to one of its `ancestors`, the first
// blocks of the directories from the root down to the one being read) stays
// shown but unreadable, as a damaged CD shows it.
Record parse_record(const IsoImage& image, const uint8_t* record, size_t length,
                    const std::vector<uint32_t>& ancestors, IsoEntry* entry) {
  const size_t name_length = record[record_name_length];
  if (record_name + name_length > length) return Record::damaged;
  const std::string_view iso_name(reinterpret_cast<const char*>(record + record_name), name_length);
  // "." and ".." are recorded as the single bytes 00h and 01h.
  if (name_length == 1 && (iso_name[0] == 0 || iso_name[0] == 1)) return Record::hidden;
  if (is_forged_name(iso_name)) return Record::damaged;
  entry->name = dos_name_of(iso_name);
  if (entry->name.empty()) return Record::hidden;
  const uint8_t flags = record[record_flags];
  if ((flags & flag_associated) != 0) return Record::hidden;

  entry->is_directory = (flags & flag_directory) != 0;
  entry->modified = recording_time(record + record_time);
  entry->size = get32(record + record_size);
  const uint64_t first_block = first_data_block(record);
  entry->first_block = static_cast<uint32_t>(std::min<uint64_t>(first_block, UINT32_MAX));
  // A file in several extents (4 GB and more) shows once: its first record
  // takes the name, so the records of its later extents are dropped.
  const bool one_extent =
      (flags & flag_multi_extent) == 0 && record[record_unit_size] == 0 && record[record_gap] == 0;
  entry->readable = one_extent && (entry->size == 0 || image.contains(first_block, entry->size));
  if (entry->is_directory) {
    if (ancestors.size() >= max_depth) return Record::hidden;  // beyond any DOS path
    entry->readable =
        entry->readable && entry->size <= max_directory_bytes &&
        std::find(ancestors.begin(), ancestors.end(), entry->first_block) == ancestors.end();
  }
  return Record::shown;
}

// The entries of `directory` in directory order, one per DOS name;
// sector_not_found, as a damaged CD gives, when a record is damaged.
FsError read_directory(const IsoImage& image, const IsoEntry& directory,
                       const std::vector<uint32_t>& ancestors, std::vector<IsoEntry>* entries) {
  entries->clear();
  if (!directory.readable) return FsError::sector_not_found;
  std::vector<uint8_t> extent(blocks_for(directory.size) * block_bytes);
  if (FsError error = image.read(directory.first_block, 0, extent.size(), extent.data());
      error != FsError::none)
    return error;
  std::set<std::string> taken;
  for (uint64_t index = 0; index < blocks_for(directory.size); ++index) {
    const uint8_t* block = extent.data() + index * block_bytes;
    const size_t used = std::min<uint64_t>(block_bytes, directory.size - index * block_bytes);
    size_t offset = 0;
    while (offset < used) {
      const size_t length = block[offset];
      if (length == 0) break;  // records never cross a block: the rest is padding
      if (length < record_minimum || offset + length > used) return FsError::sector_not_found;
      IsoEntry entry;
      const Record kind = parse_record(image, block + offset, length, ancestors, &entry);
      offset += length;
      if (kind == Record::damaged) return FsError::sector_not_found;
      if (kind == Record::shown && taken.insert(entry.name).second)
        entries->push_back(std::move(entry));
    }
  }
  return FsError::none;
}

class IsoFileReader : public FileReader {
 public:
  IsoFileReader(std::shared_ptr<const IsoImage> image, const IsoEntry& file)
      : image_(std::move(image)), first_block_(file.first_block), size_(file.size) {}

  uint64_t size() const override { return size_; }

  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    if (offset >= size_) return FsError::none;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size_ - offset));
    if (FsError error = image_->read(first_block_, offset, wanted, buffer.data());
        error != FsError::none)
      return error;
    *got = wanted;
    return FsError::none;
  }

 private:
  std::shared_ptr<const IsoImage> image_;
  uint32_t first_block_;
  uint32_t size_;
};

class IsoVolume : public ReadOnlyVolume {
 public:
  IsoVolume(std::shared_ptr<const IsoImage> image, IsoEntry root)
      : image_(std::move(image)), root_(std::move(root)) {}

  FsError stat(const DosPath& path, DirEntry* entry) override {
    Found found;
    if (FsError error = find(path, &found); error != FsError::none) return error;
    *entry = to_dir_entry(found.entry);
    return FsError::none;
  }

  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override {
    Found found;
    if (FsError error = find(directory, &found); error != FsError::none) return error;
    if (!found.entry.is_directory) return FsError::not_directory;
    const Directory& listed = listing(directory, found);
    if (listed.error != FsError::none) return listed.error;
    entries->clear();
    for (const IsoEntry& iso_entry : listed.entries) entries->push_back(to_dir_entry(iso_entry));
    return FsError::none;
  }

  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    Found found;
    if (FsError error = find(path, &found); error != FsError::none) return error;
    if (found.entry.is_directory) return FsError::is_directory;
    if (!found.entry.readable) return FsError::sector_not_found;
    *reader = std::make_unique<IsoFileReader>(image_, found.entry);
    return FsError::none;
  }

  void drop_cache() override { directories_.clear(); }

 private:
  struct Found {
    IsoEntry entry;
    std::vector<uint32_t> trail;  // first blocks of the directories from the root to entry
  };
  struct Directory {
    FsError error = FsError::none;
    std::vector<IsoEntry> entries;
  };

  // The entries of the directory at `path`, found as `found`: read on first use.
  const Directory& listing(const DosPath& path, const Found& found) {
    if (auto known = directories_.find(path); known != directories_.end()) return known->second;
    Directory made;
    made.error = read_directory(*image_, found.entry, found.trail, &made.entries);
    return directories_.emplace(path, std::move(made)).first->second;
  }

  FsError find(const DosPath& path, Found* found) {
    found->entry = root_;
    found->trail = {root_.first_block};
    DosPath directory;
    for (size_t i = 0; i < path.size(); ++i) {
      if (!found->entry.is_directory) return FsError::path_not_found;
      const Directory& listed = listing(directory, *found);
      if (listed.error != FsError::none) return listed.error;
      const auto match = std::find_if(listed.entries.begin(), listed.entries.end(),
                                      [&](const IsoEntry& entry) { return entry.name == path[i]; });
      if (match == listed.entries.end())
        return i + 1 == path.size() ? FsError::not_found : FsError::path_not_found;
      found->entry = *match;
      found->trail.push_back(match->first_block);
      directory.push_back(path[i]);
    }
    return FsError::none;
  }

  std::shared_ptr<const IsoImage> image_;
  IsoEntry root_;
  std::map<DosPath, Directory> directories_;
};

}  // namespace

bool looks_like_iso_image(const std::string& path) {
  const std::unique_ptr<BlockMedium> medium = open_cd_medium(path);
  constexpr uint64_t at = descriptor_block * block_bytes + standard_id_offset;
  constexpr size_t id_bytes = sizeof standard_id - 1;
  uint8_t id[id_bytes];
  return medium && medium->size_bytes() >= at + id_bytes &&
         medium->read(at, id_bytes, id) == FsError::none &&
         std::memcmp(id, standard_id, id_bytes) == 0;
}

std::unique_ptr<Volume> open_iso_image(const std::string& path, std::string* error) {
  std::unique_ptr<BlockMedium> medium = open_cd_medium(path);
  if (!medium || medium->size_bytes() / block_bytes <= descriptor_block) {
    *error = "cannot read an ISO 9660 image from " + path;
    return nullptr;
  }
  auto image = std::make_shared<const IsoImage>(std::move(medium));
  const uint64_t blocks = image->blocks();
  std::vector<uint8_t> descriptor(block_bytes);
  if (image->read(descriptor_block, 0, block_bytes, descriptor.data()) != FsError::none) {
    *error = "cannot read the volume descriptor of " + path;
    return nullptr;
  }
  if (descriptor[0] != primary_descriptor_type ||
      std::memcmp(descriptor.data() + standard_id_offset, standard_id, sizeof standard_id - 1) !=
          0 ||
      !home_accepts_iso_image(path)) {
    *error = path + " is not an ISO 9660 image";
    return nullptr;
  }
  // A cut-off image would show files whose data is missing.
  const uint32_t volume_blocks = get32(descriptor.data() + volume_space_offset);
  if (volume_blocks > blocks) {
    *error = path + " is truncated: it holds " + std::to_string(blocks) + " of the " +
             std::to_string(volume_blocks) + " blocks of its ISO 9660 volume";
    return nullptr;
  }
  const uint8_t* record = descriptor.data() + root_record_offset;
  IsoEntry root;
  root.is_directory = true;
  const uint64_t first_block = first_data_block(record);
  root.size = get32(record + record_size);
  root.modified = recording_time(record + record_time);
  if (record[0] < record_minimum || first_block > UINT32_MAX || root.size == 0 ||
      root.size > max_directory_bytes || !image->contains(first_block, root.size)) {
    *error = path + ": the ISO 9660 root directory is damaged";
    return nullptr;
  }
  root.first_block = static_cast<uint32_t>(first_block);
  return std::make_unique<IsoVolume>(std::move(image), std::move(root));
}

}  // namespace host
