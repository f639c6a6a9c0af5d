// A host folder as a DOS volume, over the home's file tree: which host
// entries DOS sees and under which names, and how files are written (a
// temporary file, made durable, then renamed into place).
#include "platform/host/media/host_directory_volume.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/host/hosted_dos/dos_local_time.h"
#include "platform/host/media/short_names.h"

namespace host {

namespace {

// A visible entry of a host directory.
struct HostEntry {
  std::string host_name;  // the temporary file's while its commit is pending
  std::string dos_name;
  TreeStatus status;
};

bool is_directory(const HostEntry& entry) { return entry.status.kind == TreeKind::directory; }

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

// Temporary files are ".vorka-PID-N.tmp", which tells which process made
// them. No name of that form is ever shown.
constexpr std::string_view temporary_prefix = ".vorka-";
constexpr std::string_view temporary_suffix = ".tmp";

bool is_temporary_name(std::string_view name) {
  return name.starts_with(temporary_prefix) && name.ends_with(temporary_suffix);
}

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
  if (!is_temporary_name(name)) return 0;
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
// told, stays. Links are not gone down: what they lead to is reached anyway.
void remove_stale_temporary_files(const FileTree& tree, TreeDirectory& directory, int depth) {
  std::vector<std::string> names;
  if (directory.names(&names) != FsError::none) return;
  std::vector<std::string> subdirectories;
  for (const std::string& name : names) {
    const TreeStatus status = directory.status(name);
    if (status.kind == TreeKind::directory) {
      if (!status.link) subdirectories.push_back(name);
      continue;
    }
    const long owner = temporary_file_owner(name);
    if (status.kind == TreeKind::file && !status.link && owner != 0 && owner != tree.process_id() &&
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

// Why an entry of a host directory is not seen.
enum class LeftOut { link_out, link_broken, link_back, special, temporary, no_name };

const char* left_out_reason(LeftOut why) {
  switch (why) {
    case LeftOut::link_out: return "a symbolic link that leads out of the folder, not followed";
    case LeftOut::link_broken: return "a symbolic link that leads nowhere, not followed";
    case LeftOut::link_back: return "a symbolic link back to a folder above it, not followed";
    case LeftOut::special: return "neither a file nor a folder, left out";
    case LeftOut::temporary: return "a temporary file of an unfinished write, left out";
    case LeftOut::no_name: return "no short name left for it, left out";
  }
  return "left out";
}

struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const TreeStatus& status) { return {status.device, status.inode}; }

// What one look at a host directory finds.
struct Scan {
  std::map<std::string, HostEntry> entries;      // the visible ones, by DOS name
  std::set<std::string> host_names;              // every name, seen or not
  std::map<std::string, std::string> dos_names;  // host name to DOS name, of those seen
  std::vector<std::pair<std::string, LeftOut>> left_out;
};

// Looks at `directory`, which with the directories above it is `above`;
// host names given DOS names before (`kept`) keep them.
FsError scan_directory(TreeDirectory& directory, const std::vector<Identity>& above,
                       const std::map<std::string, std::string>& kept, Scan* scan) {
  std::vector<std::string> names;
  if (FsError error = directory.names(&names); error != FsError::none) return error;
  std::sort(names.begin(), names.end());  // std::string compares bytes unsigned
  *scan = Scan{};
  std::vector<std::string> seen;
  std::map<std::string, TreeStatus> statuses;
  for (std::string& name : names) {
    scan->host_names.insert(name);
    std::optional<LeftOut> why;
    const TreeStatus status = is_temporary_name(name) ? TreeStatus{} : directory.status(name);
    switch (status.kind) {
      case TreeKind::absent:
        if (is_temporary_name(name))
          why = LeftOut::temporary;
        else
          continue;  // gone meanwhile
        break;
      case TreeKind::file: break;
      case TreeKind::directory:
        if (status.link &&
            std::find(above.begin(), above.end(), identity_of(status)) != above.end())
          why = LeftOut::link_back;
        break;
      case TreeKind::other: why = LeftOut::special; break;
      case TreeKind::link_out: why = LeftOut::link_out; break;
      case TreeKind::link_broken: why = LeftOut::link_broken; break;
    }
    if (why) {
      scan->left_out.emplace_back(name, *why);
      continue;
    }
    statuses.emplace(name, status);
    seen.push_back(std::move(name));
  }
  scan->dos_names = assign_dos_names(seen, kept);
  for (const std::string& name : seen) {
    const auto named = scan->dos_names.find(name);
    if (named == scan->dos_names.end())
      scan->left_out.emplace_back(name, LeftOut::no_name);
    else
      scan->entries.emplace(named->second, HostEntry{name, named->second, statuses[name]});
  }
  return FsError::none;
}

// A commit waiting for the host: its file is written and closed under its
// temporary name.
struct PendingCommit {
  DosPath directory;
  std::string dos_name;
  std::string temporary_name;
  std::string final_name;
  bool replaces;
};

// A directory's scan from the walk for what is left out, kept for the
// volume's first listing of it.
struct EarlierScan {
  Identity identity;
  int64_t stamp_ns = 0;  // the directory's change time when scanned
  Scan scan;
};
using EarlierScans = std::map<DosPath, EarlierScan>;

class HostDirectoryVolume;

// Writes a temporary file beside the destination and hands it to the volume
// at commit, which renames it into place once its data is durable.
class HostFileWriter : public FileWriter {
 public:
  HostFileWriter(HostDirectoryVolume& volume, PendingCommit commit,
                 std::unique_ptr<TreeFileWriter> file, uint64_t size, DosTimestamp when)
      : volume_(volume),
        commit_(std::move(commit)),
        file_(std::move(file)),
        size_(size),
        when_(when) {}
  ~HostFileWriter() override;

  FsError write(std::span<const uint8_t> data) override {
    if (committed_ || !file_) return FsError::write_fault;
    if (data.size() > size_ - written_) return FsError::disk_full;  // beyond the space checked
    if (FsError error = file_->write(data); error != FsError::none) return error;
    written_ += data.size();
    return FsError::none;
  }

  FsError commit() override;

 private:
  HostDirectoryVolume& volume_;
  PendingCommit commit_;
  std::unique_ptr<TreeFileWriter> file_;
  uint64_t size_;
  DosTimestamp when_;
  uint64_t written_ = 0;
  bool committed_ = false;
};

class HostDirectoryVolume : public Volume {
 public:
  HostDirectoryVolume(std::unique_ptr<FileTree> tree, bool writable, EarlierScans earlier = {})
      : tree_(std::move(tree)), writable_(writable), earlier_(std::move(earlier)) {}
  ~HostDirectoryVolume() override { complete_commits(); }

  bool writable() const override { return writable_; }

  FsError stat(const DosPath& path, DirEntry* entry) override {
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) {
      Listing& root = listing({});
      if (root.error != FsError::none) return FsError::read_fault;
      const TreeStatus status = root.directory->own_status();
      if (status.kind == TreeKind::absent) return FsError::read_fault;
      *entry = to_dir_entry(HostEntry{"", "", status});
      return FsError::none;
    }
    Listing* parent = nullptr;
    const HostEntry* found = nullptr;
    if (FsError error = find(path, &parent, &found); error != FsError::none) return error;
    *entry = to_dir_entry(*found);
    return FsError::none;
  }

  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override {
    if (!is_canonical_path(directory)) return FsError::path_not_found;
    if (!directory.empty()) {
      Listing* parent = nullptr;
      const HostEntry* found = nullptr;
      if (FsError error = find(directory, &parent, &found); error != FsError::none) return error;
      if (!is_directory(*found)) return FsError::not_directory;
    }
    const Listing& listed = listing(directory);
    if (listed.error != FsError::none)
      return listed.error == FsError::path_not_found ? FsError::not_found : listed.error;
    entries->clear();
    for (const auto& [dos_name, host_entry] : listed.scan.entries)
      entries->push_back(to_dir_entry(host_entry));
    return FsError::none;
  }

  FsError make_directory(const DosPath& path, DosTimestamp when) override {
    Listing* parent = nullptr;
    const HostEntry* found = nullptr;
    const FsError lookup = find_to_write(path, &parent, &found);
    if (lookup == FsError::none) return FsError::exists;
    if (lookup != FsError::not_found) return lookup;
    const std::time_t modified = time_from_dos_timestamp(when);
    if (FsError error = parent->directory->make_directory(path.back(), modified);
        error != FsError::none)
      return error;
    TreeStatus status;
    status.kind = TreeKind::directory;
    status.modified = modified;
    const DosPath above(path.begin(), path.end() - 1);
    add_entry(*parent, above, HostEntry{path.back(), path.back(), status});
    changed_here(*parent);
    unsynced_.insert(above);
    return FsError::none;
  }

  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::is_directory;
    Listing* parent = nullptr;
    const HostEntry* found = nullptr;
    if (FsError error = find(path, &parent, &found); error != FsError::none) return error;
    if (is_directory(*found)) return FsError::is_directory;
    return parent->directory->open_file(found->host_name, reader);
  }

  FsError create_file(const DosPath& path, uint64_t size, DosTimestamp when,
                      std::unique_ptr<FileWriter>* writer) override {
    Listing* parent = nullptr;
    const HostEntry* found = nullptr;
    const FsError lookup = find_to_write(path, &parent, &found);
    if (lookup != FsError::none && lookup != FsError::not_found) return lookup;
    const bool replaces = lookup == FsError::none;
    if (replaces && is_directory(*found)) return FsError::exists;
    // A replaced file keeps its host name; a new one gets the DOS name.
    std::string final_name = replaces ? found->host_name : path.back();
    if (!replaces && parent->scan.host_names.count(final_name) != 0)
      return FsError::access_denied;  // a hidden entry holds the name
    uint64_t available = 0;
    if (!parent->directory->available_bytes(&available)) return FsError::write_fault;
    if (size > available) return FsError::disk_full;
    PendingCommit commit{DosPath(path.begin(), path.end() - 1), path.back(), "",
                         std::move(final_name), replaces};
    std::unique_ptr<TreeFileWriter> file;
    const FsError made =
        create_temporary_file(*tree_, *parent->directory, &commit.temporary_name, &file);
    changed_here(*parent);
    if (made != FsError::none) return made;
    *writer =
        std::make_unique<HostFileWriter>(*this, std::move(commit), std::move(file), size, when);
    return FsError::none;
  }

  // The file goes from the host at once; its directory is flushed with the
  // next completion, as after a rename.
  FsError remove_file(const DosPath& path) override {
    Listing* parent = nullptr;
    const HostEntry* found = nullptr;
    if (FsError error = find_to_write(path, &parent, &found); error != FsError::none) return error;
    if (is_directory(*found)) return FsError::is_directory;
    const std::string host_name = found->host_name;
    parent->directory->remove_file(host_name);
    changed_here(*parent);
    if (parent->directory->status(host_name).kind != TreeKind::absent) return FsError::write_fault;
    parent->scan.entries.erase(path.back());
    parent->scan.host_names.erase(host_name);
    parent->scan.dos_names.erase(host_name);
    unsynced_.insert(DosPath(path.begin(), path.end() - 1));
    return FsError::none;
  }

  FsError free_bytes(uint64_t* bytes) override {
    *bytes = 0;
    if (!writable_) return FsError::none;
    const Listing& root = listing({});
    return root.error == FsError::none && root.directory->available_bytes(bytes)
               ? FsError::none
               : FsError::read_fault;
  }

  FsError flush() override {
    if (!writable_) return FsError::none;
    const FsError completed = complete_commits();
    std::unique_ptr<TreeDirectory> root = tree_->open_root();
    const FsError synced = root ? root->sync() : FsError::write_fault;
    return completed != FsError::none ? completed : synced;
  }

  // The data of every file committed since the last call is made durable
  // with one sync, and only then does each take its name, so that a crash
  // leaves a file whole or not at all; then each directory whose entries
  // changed is flushed. A failed sync, or a rename refused, loses files: the
  // volume then fails every later completion, so that the loss is never
  // taken for success. A rename refused by a write-protected medium stays
  // pending, for a retry.
  FsError complete_commits() override {
    if (!pending_.empty()) {
      std::unique_ptr<TreeDirectory> root = tree_->open_root();
      if (!root || root->sync() != FsError::none) {
        abandon_pending();
        lost_ = true;
      }
    }
    FsError first = FsError::none;
    std::vector<PendingCommit> left;
    for (PendingCommit& commit : pending_) {
      Listing& parent = listing(commit.directory);
      const FsError renamed =
          parent.error != FsError::none
              ? parent.error
              : parent.directory->rename(commit.temporary_name, commit.final_name, commit.replaces);
      if (renamed != FsError::none) {
        if (first == FsError::none) first = renamed;
        // A medium write-protected meanwhile may take it at a retry; anything
        // else (a hidden entry took the name) loses the file.
        if (renamed == FsError::write_protected) {
          left.push_back(std::move(commit));
          continue;
        }
        remove_temporary_file(commit.directory, commit.temporary_name);
        listings_.erase(commit.directory);  // read again: it shows what is there
        lost_ = true;
        continue;
      }
      // Listed since (a retried rename), the directory does not show it yet.
      const HostEntry* listed = listed_entry(parent, commit.dos_name);
      const TreeStatus status = listed != nullptr && listed->host_name == commit.temporary_name
                                    ? listed->status
                                    : parent.directory->status(commit.final_name);
      if (status.kind == TreeKind::file)
        add_entry(parent, commit.directory, HostEntry{commit.final_name, commit.dos_name, status});
      changed_here(parent);
      unsynced_.insert(commit.directory);
    }
    pending_ = std::move(left);
    for (const DosPath& directory : std::exchange(unsynced_, {})) {
      const Listing& changed = listing(directory);
      if (changed.error != FsError::none || changed.directory->sync_entries() != FsError::none)
        lost_ = true;
    }
    if (first != FsError::none) return first;
    return lost_ ? FsError::write_fault : FsError::none;
  }

  // What is listed is checked against the host before it is used again.
  void drop_cache() override {
    complete_commits();
    for (auto& [path, listed] : listings_) listed.stale = true;
  }

  // From the file's writer.
  void add_commit(PendingCommit commit, const TreeStatus& status) {
    Listing& parent = listing(commit.directory);
    if (parent.error == FsError::none)
      parent.scan.entries[commit.dos_name] =
          HostEntry{commit.temporary_name, commit.dos_name, status};
    pending_.push_back(std::move(commit));
  }

  void remove_temporary_file(const DosPath& directory, const std::string& name) {
    if (Listing& parent = listing(directory); parent.error == FsError::none) {
      parent.directory->remove_file(name);
      changed_here(parent);
    }
  }

 private:
  // Each directory is listed once, on first use, and kept open, so that a
  // look-up is a search in memory; a writable folder's listings follow the
  // volume's own writes. When the machine regains control (drop_cache),
  // another program may have changed the folder: a listing is then used
  // again only while its directory is unchanged on the host since it was
  // read (the same change time) and is still the one its name leads to. A
  // directory the volume changed itself is read again then, since another
  // program's change at the same time would not show in its change time.
  struct Listing {
    FsError error = FsError::none;  // opening or reading the directory failed
    std::unique_ptr<TreeDirectory> directory;
    Identity identity;
    Scan scan;
    int64_t stamp_ns = 0;  // the directory's change time when read; 0: read it again
    bool stale = false;    // to be checked against the host before use
  };

  // The listing of the directory at `path`; a component on the way that is
  // missing or no directory gives path_not_found.
  Listing& listing(const DosPath& path) {
    if (auto known = listings_.find(path); known != listings_.end()) {
      if (!known->second.stale || still_current(path, known->second)) {
        known->second.stale = false;
        return known->second;
      }
      listings_.erase(known);
    }
    Listing made;
    std::vector<Identity> above;
    if (path.empty()) {
      made.directory = tree_->open_root();
      if (!made.directory) made.error = FsError::read_fault;
    } else {
      Listing& parent = listing(DosPath(path.begin(), path.end() - 1));
      const HostEntry* entry =
          parent.error == FsError::none ? listed_entry(parent, path.back()) : nullptr;
      if (parent.error != FsError::none)
        made.error = parent.error;
      else if (entry == nullptr || !is_directory(*entry))
        made.error = FsError::path_not_found;
      else
        made.error = parent.directory->open_directory(entry->host_name, &made.directory);
      for (auto end = path.begin(); end != path.end(); ++end)
        above.push_back(listing(DosPath(path.begin(), end)).identity);
    }
    if (made.error == FsError::none) {
      const TreeStatus own = made.directory->own_status();
      made.identity = identity_of(own);
      made.stamp_ns = own.changed_ns;
      above.push_back(made.identity);
      // A directory scanned at start is read again only when it has changed
      // since, as a stale listing is.
      auto earlier = earlier_.extract(path);
      if (!earlier.empty() && earlier.mapped().stamp_ns != 0 &&
          earlier.mapped().stamp_ns == made.stamp_ns &&
          earlier.mapped().identity == made.identity && names_[path].empty())
        made.scan = std::move(earlier.mapped().scan);
      else
        made.error = scan_directory(*made.directory, above, names_[path], &made.scan);
      if (made.error == FsError::none) names_[path] = made.scan.dos_names;
    }
    return listings_.emplace(path, std::move(made)).first->second;
  }

  bool still_current(const DosPath& path, const Listing& kept) {
    if (kept.error != FsError::none || kept.stamp_ns == 0) return false;
    if (!path.empty()) {
      const HostEntry* entry =
          listed_entry(listing(DosPath(path.begin(), path.end() - 1)), path.back());
      if (entry == nullptr || !is_directory(*entry) || identity_of(entry->status) != kept.identity)
        return false;
    }
    return kept.directory->own_status().changed_ns == kept.stamp_ns;
  }

  // This volume changed the directory of `listed`.
  static void changed_here(Listing& listed) { listed.stamp_ns = 0; }

  static const HostEntry* listed_entry(const Listing& listing, const std::string& dos_name) {
    const auto at = listing.scan.entries.find(dos_name);
    return at != listing.scan.entries.end() ? &at->second : nullptr;
  }

  void add_entry(Listing& parent, const DosPath& directory, HostEntry entry) {
    parent.scan.host_names.insert(entry.host_name);
    parent.scan.dos_names[entry.host_name] = entry.dos_name;
    names_[directory][entry.host_name] = entry.dos_name;
    parent.scan.entries[entry.dos_name] = std::move(entry);
  }

  // The pending files are dropped, and with them what is listed: the
  // directories are read again from the host.
  void abandon_pending() {
    for (const PendingCommit& commit : std::exchange(pending_, {}))
      remove_temporary_file(commit.directory, commit.temporary_name);
    listings_.clear();
  }

  // The last component of a non-empty `path`, and its directory's listing.
  FsError find(const DosPath& path, Listing** parent, const HostEntry** found) {
    *parent = &listing(DosPath(path.begin(), path.end() - 1));
    if ((*parent)->error != FsError::none) return (*parent)->error;
    *found = listed_entry(**parent, path.back());
    return *found != nullptr ? FsError::none : FsError::not_found;
  }

  // find() before a write: none or not_found, or the error that refuses the
  // write at `path`. A file whose commit is pending is completed first, so
  // that what is found is on the host.
  FsError find_to_write(const DosPath& path, Listing** parent, const HostEntry** found) {
    if (!writable_) return FsError::access_denied;
    if (!is_canonical_path(path)) return FsError::path_not_found;
    if (path.empty()) return FsError::exists;
    FsError error = find(path, parent, found);
    if (error == FsError::none && is_temporary_name((*found)->host_name)) {
      if (FsError completed = complete_commits(); completed != FsError::none) return completed;
      error = find(path, parent, found);
    }
    return error;
  }

  std::unique_ptr<FileTree> tree_;
  bool writable_;
  std::map<DosPath, Listing> listings_;
  // Host name to DOS name in each directory, for the whole run.
  std::map<DosPath, std::map<std::string, std::string>> names_;
  std::vector<PendingCommit> pending_;
  std::set<DosPath> unsynced_;  // directories with entries to push to the medium
  bool lost_ = false;           // files committed once were lost by a failed sync
  EarlierScans earlier_;        // scans of directories not listed yet
};

HostFileWriter::~HostFileWriter() {
  if (committed_) return;
  file_.reset();
  volume_.remove_temporary_file(commit_.directory, commit_.temporary_name);
}

FsError HostFileWriter::commit() {
  if (committed_) return FsError::none;
  if (written_ != size_ || !file_) return FsError::write_fault;
  const std::time_t modified = time_from_dos_timestamp(when_);
  const FsError finished = file_->finish(modified);
  file_.reset();
  if (finished != FsError::none) return finished;
  TreeStatus status;
  status.kind = TreeKind::file;
  status.size_bytes = size_;
  status.modified = modified;
  volume_.add_commit(commit_, status);
  committed_ = true;
  return FsError::none;
}

// Names the entries of `directory` and below, at `path`, that DOS does not
// see, into `lines`, keeping each directory's scan in `scans`. Links are not
// gone down: a link that stays inside leads to what is walked anyway.
void walk_left_out(TreeDirectory& directory, const DosPath& path, const std::string& prefix,
                   std::vector<Identity>& above, int depth, std::vector<std::string>* lines,
                   EarlierScans* scans) {
  const TreeStatus own = directory.own_status();
  above.push_back(identity_of(own));
  Scan scan;
  const FsError error = scan_directory(directory, above, {}, &scan);
  if (error != FsError::none) {
    above.pop_back();
    lines->push_back((prefix.empty() ? std::string(".") : prefix.substr(0, prefix.size() - 1)) +
                     ": cannot be read (" + describe(error) + "), left out");
    return;
  }
  for (const auto& [name, why] : scan.left_out)
    lines->push_back(prefix + name + ": " + left_out_reason(why));
  if (depth > 0) {
    for (const auto& [dos_name, entry] : scan.entries) {
      if (!is_directory(entry) || entry.status.link) continue;
      std::unique_ptr<TreeDirectory> below;
      if (FsError error = directory.open_directory(entry.host_name, &below);
          error != FsError::none) {
        lines->push_back(prefix + entry.host_name + ": cannot be read (" + describe(error) +
                         "), left out");
        continue;
      }
      DosPath below_path = path;
      below_path.push_back(dos_name);
      walk_left_out(*below, below_path, prefix + entry.host_name + "/", above, depth - 1, lines,
                    scans);
    }
  }
  above.pop_back();
  scans->emplace(path, EarlierScan{identity_of(own), own.changed_ns, std::move(scan)});
}

// No DOS path (64 characters at most) goes deeper.
constexpr int deepest_dos_path = 32;

}  // namespace

std::unique_ptr<Volume> host_directory_volume(std::unique_ptr<FileTree> tree, bool writable) {
  return std::make_unique<HostDirectoryVolume>(std::move(tree), writable);
}

std::unique_ptr<Volume> open_host_directory(const std::string& path, bool writable,
                                            std::string* error) {
  std::unique_ptr<FileTree> tree = open_file_tree(path, error);
  if (!tree) return nullptr;
  return host_directory_volume(std::move(tree), writable);
}

std::unique_ptr<Volume> open_folder_diskette(const std::string& path, bool writable,
                                             std::string* error) {
  std::unique_ptr<FileTree> tree = open_file_tree(path, error);
  if (!tree) return nullptr;
  if (writable) {
    if (std::unique_ptr<TreeDirectory> root = tree->open_root())
      remove_stale_temporary_files(*tree, *root, deepest_dos_path);
  }
  return host_directory_volume(std::move(tree), writable);
}

std::unique_ptr<Volume> open_cd_folder(const std::string& path, std::vector<std::string>* left_out,
                                       std::string* error) {
  std::unique_ptr<FileTree> tree = open_file_tree(path, error);
  if (!tree) return nullptr;
  EarlierScans scans;
  left_out->clear();
  if (std::unique_ptr<TreeDirectory> root = tree->open_root()) {
    std::vector<Identity> above;
    walk_left_out(*root, {}, "", above, deepest_dos_path, left_out, &scans);
    std::sort(left_out->begin(), left_out->end());
  }
  return std::make_unique<HostDirectoryVolume>(std::move(tree), false, std::move(scans));
}

}  // namespace host
