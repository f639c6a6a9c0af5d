// The page's CD image as the machine's medium: read in slices of the file
// the page was given, so an image is never copied whole into the page's
// memory. A file the page did not give is read where it lies.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/host/media/block_medium.h"

namespace host {

namespace {

// The bodies are JavaScript, which a C++ layout would break (`=>`, `===`).
// clang-format off
// The bytes copied to `out`, or -1.
EM_ASYNC_JS(int, read_page_medium, (const char* path, double offset, int bytes, void* out), {
  const name = UTF8ToString(path);
  const got = await Module.vorkaPage.readMedium(name, offset, bytes, out);
  if (got >= 0) return got;
  try {
    const stream = FS.open(name, 'r');
    try {
      return FS.read(stream, HEAPU8, out, bytes, offset);
    } finally {
      FS.close(stream);
    }
  } catch (e) {
    return -1;
  }
});
// clang-format on

class PageCd : public BlockMedium {
 public:
  PageCd(std::string path, uint64_t bytes) : path_(std::move(path)), bytes_(bytes) {}

  uint64_t size_bytes() const override { return bytes_; }
  FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override {
    constexpr size_t most_bytes = 1 << 30;
    for (size_t done = 0; done < bytes;) {
      const int got =
          read_page_medium(path_.c_str(), static_cast<double>(offset + done),
                           static_cast<int>(std::min(bytes - done, most_bytes)), out + done);
      if (got <= 0) return FsError::read_fault;
      done += static_cast<size_t>(got);
    }
    return FsError::none;
  }
  FsError write(uint64_t, const uint8_t*, size_t, size_t) override {
    return FsError::write_protected;
  }
  FsError sync() override { return FsError::none; }
  bool writable() const override { return false; }
  bool try_writable() override { return false; }
  bool take_exclusive(std::string*) override { return true; }

 private:
  std::string path_;
  uint64_t bytes_;
};

}  // namespace

std::unique_ptr<BlockMedium> open_cd_medium(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  return std::make_unique<PageCd>(path, static_cast<uint64_t>(st.st_size));
}

// The page has no reader of its own: the machine's checks decide.
bool home_accepts_iso_image(const std::string&) { return true; }

}  // namespace host
