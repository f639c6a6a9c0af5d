// libiso9660's image calls over a file the page was given: blocks are read
// as slices of the page's file, so an image is never copied whole into the
// page's memory.
#include <cdio/iso9660.h>
#include <emscripten.h>

#include <algorithm>
#include <string>

struct iso9660_image {
  std::string path;
};

namespace {

EM_ASYNC_JS(int, read_page_medium, (const char* path, double offset, int bytes, void* out), {
  return await Module.vorkaPage.readMedium(UTF8ToString(path), offset, bytes, out);
});

}  // namespace

iso9660_t* iso9660_open_ext(const char* path, int) { return new iso9660_image{path}; }

bool iso9660_close(iso9660_t* image) {
  delete image;
  return true;
}

long iso9660_iso_seek_read(const iso9660_t* image, void* out, lsn_t first, long blocks) {
  return read_page_medium(image->path.c_str(), static_cast<double>(first) * ISO_BLOCKSIZE,
                          static_cast<int>(blocks * ISO_BLOCKSIZE), out);
}

bool iso9660_get_dtime(const iso9660_dtime_t* recorded, bool local, struct tm* out) {
  if (recorded == nullptr || recorded->month < 1 || recorded->month > 12 || recorded->day < 1)
    return false;
  struct tm utc {};
  utc.tm_year = recorded->years_since_1900;
  utc.tm_mon = recorded->month - 1;
  utc.tm_mday = recorded->day;
  utc.tm_hour = recorded->hour;
  utc.tm_min = recorded->minute;
  utc.tm_sec = recorded->second;
  const time_t when = timegm(&utc) - recorded->gmt_offset * 15 * 60;
  return (local ? localtime_r(&when, out) : gmtime_r(&when, out)) != nullptr;
}

namespace {

// A file the page did not give is read where it lies.
EM_ASYNC_JS(int, read_page_file, (int fd, void* out, int bytes, double offset), {
  const stream = FS.getStream(fd);
  const got = await Module.vorkaPage.readMedium(stream.path, offset, bytes, out);
  if (got >= 0) return got;
  try {
    return FS.read(stream, HEAPU8, out, bytes, offset);
  } catch (e) {
    return -1;
  }
});

}  // namespace

// pread for the ISO volume (iso_reads.h): the open file's path names the
// page's medium.
extern "C" ssize_t vorka_page_pread(int fd, void* out, size_t bytes, off_t offset) {
  constexpr size_t most_bytes = 1 << 30;
  return read_page_file(fd, out, static_cast<int>(std::min(bytes, most_bytes)),
                        static_cast<double>(offset));
}
