// A CD folder given to the page as a file tree: its names, sizes and times
// come from the page's File objects, and a file's bytes are read in slices of
// it when DOS asks, so a folder is never copied into the page's memory. The
// page's folders are read-only.
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host/media/file_tree.h"

namespace host {

namespace {

// The bodies are JavaScript, which a C++ layout would break (`=>`, `===`).
// clang-format off
EM_JS(int, page_has_folder, (const char* root),
      { return Module.vorkaPage.folders.has(UTF8ToString(root)) ? 1 : 0; });

// The names in the directory at `path` inside the folder `root`, each ended
// by '/' (no name holds one), as UTF-8 in `out`; their length in bytes, at
// least `size` when they did not fit, or -1 when there is no such directory.
EM_JS(int, page_folder_names, (const char* root, const char* path, char* out, int size), {
  const names = Module.vorkaPage.folders.names(UTF8ToString(root), UTF8ToString(path));
  if (names === null) return -1;
  const text = names.map(name => name + "/").join("");
  stringToUTF8(text, out, size);
  return lengthBytesUTF8(text);
});

// 0 absent, 1 a file, 2 a directory.
EM_JS(int, page_folder_kind, (const char* root, const char* path),
      { return Module.vorkaPage.folders.status(UTF8ToString(root), UTF8ToString(path)).kind; });

// A double, because an int result could not hold a size of 2 GiB or more; whole numbers up to 2^53
// stay exact.
EM_JS(double, page_folder_size, (const char* root, const char* path),
      { return Module.vorkaPage.folders.status(UTF8ToString(root), UTF8ToString(path)).size; });

// Seconds since 1970.
EM_JS(double, page_folder_modified, (const char* root, const char* path),
      { return Module.vorkaPage.folders.status(UTF8ToString(root), UTF8ToString(path)).modified; });

// The bytes copied to `out`, or -1.
EM_ASYNC_JS(int, read_page_folder_file,
            (const char* root, const char* path, double offset, int bytes, void* out), {
              return await Module.vorkaPage.folders.read(Module, UTF8ToString(root),
                                                         UTF8ToString(path), offset, bytes, out);
            });
// clang-format on

std::string inside(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

TreeStatus page_status(const std::string& root, const std::string& path) {
  TreeStatus status;
  switch (page_folder_kind(root.c_str(), path.c_str())) {
    case 1:
      status.kind = TreeKind::file;
      status.size_bytes = static_cast<uint64_t>(page_folder_size(root.c_str(), path.c_str()));
      break;
    case 2: status.kind = TreeKind::directory; break;
    default: return status;
  }
  status.modified = static_cast<std::time_t>(page_folder_modified(root.c_str(), path.c_str()));
  return status;
}

// Holds only the names, no open handle: every read finds the file again by root and path. The size
// is the one seen at opening and bounds all reads.
class PageFileReader : public FileReader {
 public:
  PageFileReader(std::string root, std::string path, uint64_t size)
      : root_(std::move(root)), path_(std::move(path)), size_(size) {}

  uint64_t size() const override { return size_; }

  // Reads up to the end of the file, so a short `*got` is still success: with size 1000, offset
  // 900 and a 512-byte buffer, 100 bytes are wanted.
  FsError read(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    // Must come before the subtraction below, which would wrap around for an offset past the end.
    if (offset >= size_) return FsError::none;
    const uint64_t wanted = std::min<uint64_t>(buffer.size(), size_ - offset);
    // Keeps each request within the int that the page call takes; a longer one goes round the loop
    // again.
    constexpr uint64_t most_bytes = 1 << 30;
    while (*got < wanted) {
      const int count = read_page_folder_file(
          root_.c_str(), path_.c_str(), static_cast<double>(offset + *got),
          static_cast<int>(std::min(wanted - *got, most_bytes)), buffer.data() + *got);
      // `*got` still counts the bytes copied by earlier rounds.
      if (count < 0) return FsError::read_fault;
      // The page has no more bytes although the size promised them; without this the loop would
      // never end.
      if (count == 0) break;
      *got += static_cast<size_t>(count);
    }
    return FsError::none;
  }

 private:
  std::string root_;
  std::string path_;
  uint64_t size_;
};

class PageDirectory : public TreeDirectory {
 public:
  PageDirectory(std::string root, std::string path)
      : root_(std::move(root)), path_(std::move(path)) {}

  FsError names(std::vector<std::string>* names) override {
    std::vector<char> text(4096);
    int length =
        page_folder_names(root_.c_str(), path_.c_str(), text.data(), static_cast<int>(text.size()));
    // The terminating zero needs a byte too, so a length equal to the buffer's size was already
    // cut: 4096 bytes of names need 4097.
    if (length >= static_cast<int>(text.size())) {
      text.resize(static_cast<size_t>(length) + 1);
      length = page_folder_names(root_.c_str(), path_.c_str(), text.data(),
                                 static_cast<int>(text.size()));
    }
    // Checked before `names` is cleared, so a failure leaves the caller's list as it was.
    if (length < 0 || length >= static_cast<int>(text.size())) return FsError::read_fault;
    names->clear();
    // Each name ends with its own slash, so "A/BC/" gives "A" and "BC" with nothing left over, and
    // an empty directory gives no names.
    size_t start = 0;
    for (size_t end = 0; end < static_cast<size_t>(length); ++end) {
      if (text[end] != '/') continue;
      names->emplace_back(text.data() + start, end - start);
      start = end + 1;
    }
    return FsError::none;
  }

  TreeStatus status(const std::string& name) override {
    return page_status(root_, inside(path_, name));
  }

  TreeStatus own_status() override { return page_status(root_, path_); }

  FsError open_directory(const std::string& name,
                         std::unique_ptr<TreeDirectory>* directory) override {
    if (status(name).kind != TreeKind::directory) return FsError::path_not_found;
    *directory = std::make_unique<PageDirectory>(root_, inside(path_, name));
    return FsError::none;
  }

  FsError open_file(const std::string& name, std::unique_ptr<FileReader>* reader) override {
    // One status serves both the check and the size the reader keeps.
    const TreeStatus file = status(name);
    if (file.kind != TreeKind::file) return FsError::not_found;
    *reader = std::make_unique<PageFileReader>(root_, inside(path_, name), file.size_bytes);
    return FsError::none;
  }

  FsError make_directory(const std::string&, std::time_t) override {
    return FsError::access_denied;
  }
  FsError create_file(const std::string&, std::unique_ptr<TreeFileWriter>*) override {
    return FsError::access_denied;
  }
  FsError rename(const std::string&, const std::string&, bool) override {
    return FsError::access_denied;
  }
  void remove_file(const std::string&) override {}
  bool available_bytes(uint64_t* bytes) override {
    *bytes = 0;
    return true;
  }
  FsError sync() override { return FsError::none; }
  FsError sync_entries() override { return FsError::none; }

 private:
  std::string root_;
  std::string path_;  // inside the folder, "" for its top
};

// Directories and readers take their own copy of the root name, so they do not depend on this
// object staying alive.
class PageFolder : public FileTree {
 public:
  explicit PageFolder(std::string root) : root_(std::move(root)) {}

  std::unique_ptr<TreeDirectory> open_root() override {
    return std::make_unique<PageDirectory>(root_, "");
  }
  // Nothing is ever written here.
  long process_id() const override { return 1; }
  bool process_ended(long) const override { return false; }

 private:
  std::string root_;
};

}  // namespace

// `path` is looked up as a key among the page's folders, not in the file system. `error` is
// written only on failure.
std::unique_ptr<FileTree> open_file_tree(const std::string& path, std::string* error) {
  if (!page_has_folder(path.c_str())) {
    *error = "cannot open directory " + path + ": not a folder given to the page";
    return nullptr;
  }
  return std::make_unique<PageFolder>(path);
}

}  // namespace host
