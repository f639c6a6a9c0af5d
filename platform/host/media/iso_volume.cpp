// An ISO 9660 image as a read-only DOS volume. libiso9660 opens the image and
// reads its blocks; directory records are parsed here, because the library
// replaces the plain names by Rock Ridge ones whenever those are present, and
// so that every extent can be checked against the image before it is read.
#include "platform/host/media/iso_volume.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>

#include "platform/host/hosted_dos/dos_local_time.h"
#include "platform/host/media/little_endian.h"

namespace host {

namespace {

constexpr uint32_t block_bytes = ISO_BLOCKSIZE;
constexpr uint32_t descriptor_block = 16;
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

using Block = std::array<uint8_t, block_bytes>;

uint64_t first_data_block(const uint8_t* record) {
  return uint64_t{get32(record + record_extent)} + record[record_attribute_blocks];
}

uint64_t blocks_for(uint64_t bytes) { return (bytes + block_bytes - 1) / block_bytes; }

// The library reports through a handler that by default writes to the
// terminal, and exits the process on errors.
void ignore_library_message(cdio_log_level_t, const char*) {}

// One visible entry of a directory.
struct IsoEntry {
  std::string name;  // canonical DOS name; "" for the root
  bool is_directory = false;
  uint32_t first_block = 0;
  uint32_t size = 0;
  DosTimestamp modified;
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
  iso9660_dtime_t recorded;
  static_assert(sizeof recorded == 7);
  std::memcpy(&recorded, bytes, sizeof recorded);
  std::tm local{};
  if (!iso9660_get_dtime(&recorded, true, &local)) return dos_timestamp_from_local(std::tm{});
  return dos_timestamp_from_local(local);
}

// The open image, shared by the volume and the readers it hands out.
class IsoImage {
 public:
  IsoImage(iso9660_t* handle, uint64_t total_blocks) : handle_(handle), blocks_(total_blocks) {}
  ~IsoImage() { iso9660_close(handle_); }
  IsoImage(const IsoImage&) = delete;
  IsoImage& operator=(const IsoImage&) = delete;

  // Whether `bytes` from `first_block` lie wholly inside the image.
  bool contains(uint64_t first_block, uint64_t bytes) const {
    return first_block <= blocks_ && blocks_for(bytes) <= blocks_ - first_block;
  }

  FsError read_block(uint64_t block, Block* out) const {
    if (!contains(block, block_bytes)) return FsError::sector_not_found;
    const long got = iso9660_iso_seek_read(handle_, out->data(), static_cast<lsn_t>(block), 1);
    return got == block_bytes ? FsError::none : FsError::read_fault;
  }

 private:
  iso9660_t* handle_;
  uint64_t blocks_;  // whole blocks in the image file, at most what an lsn_t addresses
};

// Parses one directory record into `entry`; false when it shows nothing DOS
// can use. entry->name is set whenever the record has a DOS name, usable or
// not: the first record with a name decides about it. `ancestors` are the
// first blocks of the directories from the root down to the one being read;
// a subdirectory pointing back at one of them would make the tree endless.
bool parse_record(const IsoImage& image, const uint8_t* record, size_t length,
                  const std::vector<uint32_t>& ancestors, IsoEntry* entry) {
  const size_t name_length = record[record_name_length];
  if (record_name + name_length > length) return false;
  const std::string_view iso_name(reinterpret_cast<const char*>(record + record_name), name_length);
  entry->name = dos_name_of(iso_name);  // "." and ".." ("\0", "\1") have no DOS form
  if (entry->name.empty()) return false;
  // A file in several extents (4 GB and more) is hidden as a whole: its first
  // record takes the name, so the records of its later extents are dropped.
  const uint8_t flags = record[record_flags];
  if ((flags & (flag_multi_extent | flag_associated)) != 0) return false;
  if (record[record_unit_size] != 0 || record[record_gap] != 0) return false;  // interleaved

  entry->is_directory = (flags & flag_directory) != 0;
  const uint64_t first_block = first_data_block(record);
  entry->size = get32(record + record_size);
  if (first_block > UINT32_MAX) return false;
  entry->first_block = static_cast<uint32_t>(first_block);
  if (entry->size != 0 && !image.contains(first_block, entry->size)) return false;
  if (entry->is_directory) {
    if (entry->size > max_directory_bytes || ancestors.size() >= max_depth) return false;
    if (std::find(ancestors.begin(), ancestors.end(), entry->first_block) != ancestors.end())
      return false;
  }
  entry->modified = recording_time(record + record_time);
  return true;
}

// The visible entries of `directory` in directory order, one per DOS name.
// A damaged record hides the rest of its block.
FsError read_directory(const IsoImage& image, const IsoEntry& directory,
                       const std::vector<uint32_t>& ancestors, std::vector<IsoEntry>* entries) {
  entries->clear();
  std::set<std::string> taken;
  Block block;
  for (uint64_t index = 0; index < blocks_for(directory.size); ++index) {
    if (FsError error = image.read_block(directory.first_block + index, &block);
        error != FsError::none)
      return error;
    const size_t used = std::min<uint64_t>(block_bytes, directory.size - index * block_bytes);
    size_t offset = 0;
    while (offset < used) {
      const size_t length = block[offset];
      if (length == 0) break;  // records never cross a block: the rest is padding
      if (length < record_minimum || offset + length > used) break;
      IsoEntry entry;
      const bool usable = parse_record(image, block.data() + offset, length, ancestors, &entry);
      offset += length;
      if (entry.name.empty() || !taken.insert(entry.name).second) continue;
      if (usable) entries->push_back(std::move(entry));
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
    while (*got < wanted) {
      const uint64_t position = offset + *got;
      if (FsError error = image_->read_block(first_block_ + position / block_bytes, &block_);
          error != FsError::none)
        return error;
      const size_t in_block = position % block_bytes;
      const size_t count = std::min(block_bytes - in_block, wanted - *got);
      std::memcpy(buffer.data() + *got, block_.data() + in_block, count);
      *got += count;
    }
    return FsError::none;
  }

 private:
  std::shared_ptr<const IsoImage> image_;
  uint32_t first_block_;
  uint32_t size_;
  Block block_;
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
    std::vector<IsoEntry> iso_entries;
    if (FsError error = read_directory(*image_, found.entry, found.trail, &iso_entries);
        error != FsError::none)
      return error;
    entries->clear();
    for (const IsoEntry& iso_entry : iso_entries) entries->push_back(to_dir_entry(iso_entry));
    return FsError::none;
  }

  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    Found found;
    if (FsError error = find(path, &found); error != FsError::none) return error;
    if (found.entry.is_directory) return FsError::is_directory;
    *reader = std::make_unique<IsoFileReader>(image_, found.entry);
    return FsError::none;
  }

 private:
  struct Found {
    IsoEntry entry;
    std::vector<uint32_t> trail;  // first blocks of the directories from the root to entry
  };

  FsError find(const DosPath& path, Found* found) {
    found->entry = root_;
    found->trail = {root_.first_block};
    std::vector<IsoEntry> entries;
    for (size_t i = 0; i < path.size(); ++i) {
      if (!found->entry.is_directory) return FsError::path_not_found;
      if (FsError error = read_directory(*image_, found->entry, found->trail, &entries);
          error != FsError::none)
        return error;
      const auto match = std::find_if(entries.begin(), entries.end(),
                                      [&](const IsoEntry& entry) { return entry.name == path[i]; });
      if (match == entries.end())
        return i + 1 == path.size() ? FsError::not_found : FsError::path_not_found;
      found->entry = *match;
      found->trail.push_back(match->first_block);
    }
    return FsError::none;
  }

  std::shared_ptr<const IsoImage> image_;
  IsoEntry root_;
};

// Whole blocks in the file or device at `path`, or 0.
uint64_t image_blocks(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  const off_t end = lseek(fd, 0, SEEK_END);
  close(fd);
  if (end <= 0) return 0;
  return std::min<uint64_t>(static_cast<uint64_t>(end) / block_bytes, INT32_MAX);
}

}  // namespace

bool looks_like_iso_image(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char signature[5] = {};
  const ssize_t got = pread(fd, signature, sizeof signature, descriptor_block * block_bytes + 1);
  close(fd);
  return got == sizeof signature && std::memcmp(signature, ISO_STANDARD_ID, sizeof signature) == 0;
}

std::unique_ptr<Volume> open_iso_image(const std::string& path, std::string* error) {
  cdio_log_set_handler(ignore_library_message);
  const uint64_t blocks = image_blocks(path);
  if (blocks <= descriptor_block) {
    *error = "cannot read an ISO 9660 image from " + path;
    return nullptr;
  }
  iso9660_t* handle = iso9660_open_ext(path.c_str(), ISO_EXTENSION_NONE);
  if (handle == nullptr) {
    *error = path + " is not an ISO 9660 image";
    return nullptr;
  }
  auto image = std::make_shared<const IsoImage>(handle, blocks);

  Block descriptor;
  if (image->read_block(descriptor_block, &descriptor) != FsError::none) {
    *error = "cannot read the volume descriptor of " + path;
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
