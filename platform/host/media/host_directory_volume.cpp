// A host folder as a DOS volume, over the home's file tree: which host
// entries DOS sees and under which names, and how files are written (a
// temporary file renamed into place).
#include "platform/host/media/host_directory_volume.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <utility>

#include "platform/host/hosted_dos/dos_local_time.h"
#include "platform/host/media/file_tree.h"

namespace host {

namespace {

// A visible entry of a host directory.
struct HostEntry {
  std::string host_name;
  std::string dos_name;
  TreeStatus status;
};

bool is_directory(const HostEntry& entry) { return entry.status.kind == TreeKind::directory; }

// Links and special files are treated as absent.
bool is_visible(const TreeStatus& status) {
  return status.kind == TreeKind::file || status.kind == TreeKind::directory;
}

bool is_canonical_path(const DosPath& path) {
  for (const std::string& component : path)
    if (component.empty() || canonical_name(component) != component) return false;
  return true;
}

DirEntry to_dir_entry(const HostEntry& host_entry) {
  DirEntry entry;
  entry.name = host_entry.dos_name;
  entry.is_directory = is_directory(host_entry);
  entry.size = entry.is_directory ? 0 : host_entry.status.size_bytes;
  entry.modified = dos_timestamp_from_time(host_entry.status.modified);
  return entry;
}

// Host names in `directory` that have a DOS form, in byte order.
FsError read_host_names(TreeDirectory& directory, std::vector<std::string>* names) {
  std::vector<std::string> all;
  if (FsError error = directory.names(&all); error != FsError::none) return error;
  names->clear();
  for (std::string& name : all)
    if (!canonical_name(name).empty()) names->push_back(std::move(name));
  std::sort(names->begin(),
            names->end());  // std::string compares bytes unsigned
  return FsError::none;
}

// The visible entries of `directory`, one per DOS name, sorted by DOS name.
FsError scan_directory(TreeDirectory& directory, std::vector<HostEntry>* entries) {
  std::vector<std::string> names;
  if (FsError error = read_host_names(directory, &names); error != FsError::none) return error;
  std::map<std::string, HostEntry> by_dos_name;
  for (const std::string& name : names) {
    std::string dos_name = canonical_name(name);
    if (by_dos_name.count(dos_name) != 0) continue;  // an earlier host name won
    const TreeStatus status = directory.status(name);
    if (!is_visible(status)) continue;
    by_dos_name.emplace(dos_name, HostEntry{name, dos_name, status});
  }
  entries->clear();
  for (auto& [dos_name, entry] : by_dos_name) entries->push_back(std::move(entry));
  return FsError::none;
}

// The visible entry of `directory` called `dos_name`: the first host name in
// byte order that folds to it.
FsError find_entry(TreeDirectory& directory, const std::string& dos_name, HostEntry* found) {
  std::vector<std::string> names;
  if (FsError error = read_host_names(directory, &names); error != FsError::none) return error;
  for (const std::string& name : names) {
    if (canonical_name(name) != dos_name) continue;
    const TreeStatus status = directory.status(name);
    if (!is_visible(status)) continue;
    *found = HostEntry{name, dos_name, status};
    return FsError::none;
  }
  return FsError::not_found;
}

// Temporary files are ".vorka-PID-N.tmp": a name with no DOS form, so the
// volume never shows one, that tells which process made it.
constexpr std::string_view temporary_prefix = ".vorka-";
constexpr std::string_view temporary_suffix = ".tmp";

// A new temporary file in `directory`.
FsError create_temporary_file(const FileTree& tree, TreeDirectory& directory, std::string* name,
                              std::unique_ptr<TreeFileWriter>* file) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = std::string(temporary_prefix) + std::to_string(tree.process_id()) + "-" +
            std::to_string(counter++) + std::string(temporary_suffix);
    const FsError error = directory.create_file(*name, file);
    if (error != FsError::exists) return error;
  }
  return FsError::write_fault;
}

// The process that made the temporary file `name`, or 0 when the name is not
// one of ours.
long temporary_file_owner(std::string_view name) {
  if (!name.starts_with(temporary_prefix) || !name.ends_with(temporary_suffix)) return 0;
  name = name.substr(temporary_prefix.size(),
                     name.size() - temporary_prefix.size() - temporary_suffix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 == name.size() ||
      name.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
    return 0;
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  return error == std::errc() && end == name.data() + dash && pid > 0 ? pid : 0;
}

// Removes the temporary files that processes no longer running left in
// `directory` and the directories below it, to `depth` levels: a run killed
// while writing. Another process's live file, or one whose process cannot be
// told, stays.
void remove_stale_temporary_files(const FileTree& tree, TreeDirectory& directory, int depth) {
  std::vector<std::string> names;
  if (directory.names(&names) != FsError::none) return;
  std::vector<std::string> subdirectories;
  for (const std::string& name : names) {
    const TreeStatus status = directory.status(name);
    if (status.kind == TreeKind::directory) {
      subdirectories.push_back(name);
      continue;
    }
    const long owner = temporary_file_owner(name);
    if (status.kind == TreeKind::file && owner != 0 && owner != tree.process_id() &&
        tree.process_ended(owner))
      directory.remove_file(name);
  }
  if (depth == 0) return;
  for (const std::string& name : subdirectories) {
    std::unique_ptr<TreeDirectory> subdirectory;
    if (directory.open_directory(name, &subdirectory) == FsError::none)
      remove_stale_temporary_files(tree, *subdirectory, depth - 1);
  }
}

// Writes a temporary file beside the destination and renames it into place
// at commit, so the destination changes at once or not at all.
class HostFileWriter : public FileWriter {
 public:
  HostFileWriter(std::unique_ptr<TreeDirectory> directory, std::string temporary_name,
                 std::unique_ptr<TreeFileWriter> file, std::string final_name, bool replaces,
                 uint64_t size, DosTimestamp when)
      : directory_(std::move(directory)),
        temporary_name_(std::move(temporary_name)),
        file_(std::move(file)),
        final_name_(std::move(final_name)),
        replaces_(replaces),
        size_(size),
        when_(when) {}

  ~HostFileWriter() override {
    if (committed_) return;
    file_.reset();
    directory_->remove_file(temporary_name_);
  }

  FsError write(std::span<const uint8_t> data) override {
    if (committed_ || !file_) return FsError::write_fault;
    if (data.size() > size_ - written_) return FsError::disk_full;  // beyond the space checked
    if (FsError error = file_->write(data); error != FsError::none) return error;
    written_ += data.size();
    return FsError::none;
  }

  FsError commit() override {
    if (committed_) return FsError::none;
    if (written_ != size_ || !file_) return FsError::write_fault;
    const FsError finished = file_->finish(time_from_dos_timestamp(when_));
    file_.reset();
    if (finished != FsError::none) return finished;
    // A new file never replaces a hidden entry that took the name meanwhile.
    if (FsError error = directory_->rename(temporary_name_, final_name_, replaces_);
        error != FsError::none)
      return error;
    committed_ = true;
    return FsError::none;
  }

 private:
  std::unique_ptr<TreeDirectory> directory_;
  std::string temporary_name_;
  std::unique_ptr<TreeFileWriter> file_;
  std::string final_name_;
  bool replaces_;
  uint64_t size_;
  DosTimestamp when_;
  uint64_t written_ = 0;
  bool committed_ = false;
};

class HostDirectoryVolume : public Volume {
 public:
  HostDirectoryVolume(std::unique_ptr<FileTree> tree, bool writable)
      : tree_(std::move(tree)), writable_(writable) {}

  bool writable() const override { return writable_; }

  FsError stat(const DosPath& path, DirEntry* entry) override {
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) {
      std::unique_ptr<TreeDirectory> root = tree_->open_root();
      if (!root) return FsError::read_fault;
      const TreeStatus status = root->own_status();
      if (status.kind == TreeKind::absent) return FsError::read_fault;
      *entry = to_dir_entry(HostEntry{"", "", status});
      return FsError::none;
    }
    if (!writable_) {
      const HostEntry* found = nullptr;
      if (FsError error = find_listed(path, nullptr, &found); error != FsError::none) return error;
      *entry = to_dir_entry(*found);
      return FsError::none;
    }
    std::unique_ptr<TreeDirectory> parent;
    HostEntry found;
    if (FsError error = find(path, &parent, &found); error != FsError::none) return error;
    *entry = to_dir_entry(found);
    return FsError::none;
  }

  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override {
    if (!is_canonical_path(directory)) return FsError::path_not_found;
    if (!writable_) return list_listed(directory, entries);
    std::unique_ptr<TreeDirectory> dir;
    if (directory.empty()) {
      if (FsError error = walk(directory, 0, &dir); error != FsError::none) return error;
    } else {
      std::unique_ptr<TreeDirectory> parent;
      HostEntry found;
      if (FsError error = find(directory, &parent, &found); error != FsError::none) return error;
      if (!is_directory(found)) return FsError::not_directory;
      if (FsError error = parent->open_directory(found.host_name, &dir); error != FsError::none)
        return error == FsError::path_not_found ? FsError::not_found : error;
    }
    std::vector<HostEntry> host_entries;
    if (FsError error = scan_directory(*dir, &host_entries); error != FsError::none) return error;
    entries->clear();
    for (const HostEntry& host_entry : host_entries) entries->push_back(to_dir_entry(host_entry));
    return FsError::none;
  }

  FsError make_directory(const DosPath& path, DosTimestamp when) override {
    std::unique_ptr<TreeDirectory> parent;
    HostEntry found;
    const FsError lookup = find_to_write(path, &parent, &found);
    if (lookup == FsError::none) return FsError::exists;
    if (lookup != FsError::not_found) return lookup;
    return parent->make_directory(path.back(), time_from_dos_timestamp(when));
  }

  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::is_directory;
    std::unique_ptr<TreeDirectory> owned_parent;
    TreeDirectory* parent = nullptr;
    HostEntry found;
    if (writable_) {
      if (FsError error = find(path, &owned_parent, &found); error != FsError::none) return error;
      parent = owned_parent.get();
    } else {
      const HostEntry* listed = nullptr;
      if (FsError error = find_listed(path, &parent, &listed); error != FsError::none) return error;
      found = *listed;
    }
    if (is_directory(found)) return FsError::is_directory;
    return parent->open_file(found.host_name, reader);
  }

  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override {
    std::unique_ptr<TreeDirectory> parent;
    HostEntry found;
    const FsError lookup = find_to_write(path, &parent, &found);
    if (lookup != FsError::none && lookup != FsError::not_found) return lookup;
    const bool replaces = lookup == FsError::none;
    if (replaces && is_directory(found)) return FsError::exists;
    // A replaced file keeps its host name; a new one gets the DOS name.
    std::string final_name = replaces ? found.host_name : path.back();
    if (!replaces && parent->status(final_name).kind != TreeKind::absent)
      return FsError::access_denied;  // a hidden entry holds the name
    uint64_t available = 0;
    if (!parent->available_bytes(&available)) return FsError::write_fault;
    if (size > available) return FsError::disk_full;
    std::string temporary_name;
    std::unique_ptr<TreeFileWriter> file;
    if (FsError error = create_temporary_file(*tree_, *parent, &temporary_name, &file);
        error != FsError::none)
      return error;
    *writer = std::make_unique<HostFileWriter>(std::move(parent), std::move(temporary_name),
                                               std::move(file), std::move(final_name), replaces,
                                               size, when);
    return FsError::none;
  }

  FsError free_bytes(uint64_t* bytes) override {
    *bytes = 0;
    if (!writable_) return FsError::none;
    std::unique_ptr<TreeDirectory> root = tree_->open_root();
    return root && root->available_bytes(bytes) ? FsError::none : FsError::read_fault;
  }

  FsError flush() override {
    if (!writable_) return FsError::none;
    std::unique_ptr<TreeDirectory> root = tree_->open_root();
    return root ? root->sync() : FsError::write_fault;
  }

  void drop_cache() override { listings_.clear(); }

 private:
  // A read-only volume (a CD) lists each directory once, on first use, and
  // keeps it open, so that a look-up is a search in memory.
  struct Listing {
    FsError error = FsError::none;  // opening or reading the directory failed
    std::unique_ptr<TreeDirectory> directory;
    std::vector<HostEntry> entries;  // sorted by DOS name
  };

  // The listing of the directory at `path`; a component on the way that is
  // missing or no directory gives path_not_found, as walk() does.
  const Listing& listing(const DosPath& path) {
    if (auto known = listings_.find(path); known != listings_.end()) return known->second;
    Listing made;
    if (path.empty()) {
      made.directory = tree_->open_root();
      if (!made.directory) made.error = FsError::read_fault;
    } else {
      const Listing& parent = listing(DosPath(path.begin(), path.end() - 1));
      const HostEntry* entry = listed_entry(parent, path.back());
      if (parent.error != FsError::none)
        made.error = parent.error;
      else if (entry == nullptr || !is_directory(*entry))
        made.error = FsError::path_not_found;
      else
        made.error = parent.directory->open_directory(entry->host_name, &made.directory);
    }
    if (made.error == FsError::none) made.error = scan_directory(*made.directory, &made.entries);
    return listings_.emplace(path, std::move(made)).first->second;
  }

  static const HostEntry* listed_entry(const Listing& listing, const std::string& dos_name) {
    const auto at = std::lower_bound(
        listing.entries.begin(), listing.entries.end(), dos_name,
        [](const HostEntry& entry, const std::string& name) { return entry.dos_name < name; });
    return at != listing.entries.end() && at->dos_name == dos_name ? &*at : nullptr;
  }

  // find() over the listings: the last component of a non-empty `path`, and
  // its directory, which the listing keeps open.
  FsError find_listed(const DosPath& path, TreeDirectory** parent_directory,
                      const HostEntry** found) {
    const Listing& parent = listing(DosPath(path.begin(), path.end() - 1));
    if (parent.error != FsError::none) return parent.error;
    *found = listed_entry(parent, path.back());
    if (*found == nullptr) return FsError::not_found;
    if (parent_directory) *parent_directory = parent.directory.get();
    return FsError::none;
  }

  FsError list_listed(const DosPath& directory, std::vector<DirEntry>* entries) {
    if (!directory.empty()) {
      const HostEntry* found = nullptr;
      if (FsError error = find_listed(directory, nullptr, &found); error != FsError::none)
        return error;
      if (!is_directory(*found)) return FsError::not_directory;
    }
    const Listing& listed = listing(directory);
    if (listed.error != FsError::none)
      return listed.error == FsError::path_not_found ? FsError::not_found : listed.error;
    entries->clear();
    for (const HostEntry& host_entry : listed.entries) entries->push_back(to_dir_entry(host_entry));
    return FsError::none;
  }

  // Opens the directory reached by the first `depth` components of `path`.
  FsError walk(const DosPath& path, size_t depth, std::unique_ptr<TreeDirectory>* directory) {
    std::unique_ptr<TreeDirectory> current = tree_->open_root();
    if (!current) return FsError::read_fault;
    for (size_t i = 0; i < depth; ++i) {
      HostEntry found;
      const FsError lookup = find_entry(*current, path[i], &found);
      if (lookup == FsError::not_found) return FsError::path_not_found;
      if (lookup != FsError::none) return lookup;
      if (!is_directory(found)) return FsError::path_not_found;
      std::unique_ptr<TreeDirectory> next;
      if (FsError error = current->open_directory(found.host_name, &next); error != FsError::none)
        return error;
      current = std::move(next);
    }
    *directory = std::move(current);
    return FsError::none;
  }

  // find() before a write: none or not_found, or the error that refuses the
  // write at `path`.
  FsError find_to_write(const DosPath& path, std::unique_ptr<TreeDirectory>* parent,
                        HostEntry* found) {
    if (!writable_) return FsError::access_denied;
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::exists;
    return find(path, parent, found);
  }

  // Finds the last component of a non-empty `path` and opens its directory.
  FsError find(const DosPath& path, std::unique_ptr<TreeDirectory>* parent, HostEntry* found) {
    if (FsError error = walk(path, path.size() - 1, parent); error != FsError::none) return error;
    return find_entry(**parent, path.back(), found);
  }

  std::unique_ptr<FileTree> tree_;
  bool writable_;
  std::map<DosPath, Listing> listings_;
};

}  // namespace

std::unique_ptr<Volume> open_host_directory(const std::string& path, bool writable,
                                            std::string* error) {
  std::unique_ptr<FileTree> tree = open_file_tree(path, error);
  if (!tree) return nullptr;
  return std::make_unique<HostDirectoryVolume>(std::move(tree), writable);
}

std::unique_ptr<Volume> open_folder_diskette(const std::string& path, bool writable,
                                             std::string* error) {
  std::unique_ptr<FileTree> tree = open_file_tree(path, error);
  if (!tree) return nullptr;
  if (writable) {
    // Deeper than any DOS path reaches.
    if (std::unique_ptr<TreeDirectory> root = tree->open_root())
      remove_stale_temporary_files(*tree, *root, 32);
  }
  return std::make_unique<HostDirectoryVolume>(std::move(tree), writable);
}

}  // namespace host
