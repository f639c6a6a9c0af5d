/*
 * Serves a small read-only drive from a map of names to contents held in memory. There is only a
 * root directory, so a path is either empty or a single name. stat() settles which names exist,
 * and open_read() relies on it before handing out a reader over the stored text.
 */
#include "platform/host/media/builtin_volume.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace host {

namespace {

class BuiltinVolume final : public ReadOnlyVolume {
 public:
  BuiltinVolume() {
    files_["COMMAND.COM"] = "The hosted PC's command interpreter: COPY and nothing else.\r\n";
  }

  FsError stat(const DosPath& path, DirEntry* entry) override {
    if (path.empty()) {
      *entry = DirEntry{"", true, 0, {}};
      return FsError::none;
    }
    if (path.size() > 1) return FsError::path_not_found;
    const auto file = files_.find(path[0]);
    if (file == files_.end()) return FsError::not_found;
    *entry = DirEntry{file->first, false, file->second.size(), timestamp};
    return FsError::none;
  }

  FsError list(const DosPath& directory, std::vector<DirEntry>* entries) override {
    if (!directory.empty()) return FsError::path_not_found;
    entries->clear();
    for (const auto& [name, contents] : files_)
      entries->push_back(DirEntry{name, false, contents.size(), timestamp});
    return FsError::none;
  }

  FsError open_read(const DosPath& path, std::unique_ptr<FileReader>* reader) override {
    DirEntry entry;
    // This must come before files_[] below, which would add an empty file for a name the map
    // lacks.
    if (const FsError error = stat(path, &entry); error != FsError::none) return error;
    if (entry.is_directory) return FsError::is_directory;
    *reader = std::make_unique<Reader>(files_[path[0]]);
    return FsError::none;
  }

 private:
  class Reader final : public FileReader {
   public:
    explicit Reader(const std::string& contents) : contents_(contents) {}
    uint64_t size() const override { return contents_.size(); }
    FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
      // An offset past the end is moved back to it, so such a read succeeds with *got 0 and the
      // subtraction below cannot wrap.
      const uint64_t start = std::min<uint64_t>(offset, contents_.size());
      *got = std::min<uint64_t>(buffer.size(), contents_.size() - start);
      std::memcpy(buffer.data(), contents_.data() + start, *got);
      return FsError::none;
    }

   private:
    // Refers to the string in the volume's map, so a reader must not outlive its volume.
    const std::string& contents_;
  };

  static constexpr DosTimestamp timestamp{(15 << 9) | (6 << 5) | 22, 0};  // 22 June 1995
  std::map<std::string, std::string> files_;
};

}  // namespace

std::unique_ptr<Volume> make_builtin_volume() { return std::make_unique<BuiltinVolume>(); }

}  // namespace host
