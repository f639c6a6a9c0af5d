// A file system of one diskette image, for runs against a medium that stops
// answering:
//   stalling_medium_server IMAGE CONTROL MOUNTPOINT
// serves IMAGE as MOUNTPOINT/<its name>, reads and writes passed straight to
// it. A write that finds the file CONTROL removes it and waits 7 s before it
// is carried out, as a drive that hangs and then goes on. Runs in the
// foreground until unmounted or sent SIGTERM; the mount goes with the server
// however it ends (auto_unmount).
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr std::chrono::seconds stall{7};

struct Served {
  int fd = -1;
  std::string path;  // "/" and the image's name
  std::string control;
};
Served served;

int get_attributes(const char* path, struct stat* attributes, fuse_file_info*) {
  std::memset(attributes, 0, sizeof *attributes);
  if (std::strcmp(path, "/") == 0) {
    attributes->st_mode = S_IFDIR | 0755;
    attributes->st_nlink = 2;
    return 0;
  }
  if (path != served.path) return -ENOENT;
  struct stat image;
  if (::fstat(served.fd, &image) != 0) return -errno;
  attributes->st_mode = S_IFREG | 0644;
  attributes->st_nlink = 1;
  attributes->st_size = image.st_size;
  attributes->st_mtim = image.st_mtim;
  return 0;
}

int read_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                   fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, served.path.c_str() + 1, nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int open_file(const char* path, fuse_file_info* file) {
  if (path != served.path) return -ENOENT;
  // Every request reaches the server, none is answered from the page cache.
  file->direct_io = 1;
  return 0;
}

int read_file(const char*, char* buffer, size_t bytes, off_t offset, fuse_file_info*) {
  const ssize_t got = ::pread(served.fd, buffer, bytes, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int write_file(const char*, const char* data, size_t bytes, off_t offset, fuse_file_info*) {
  if (::unlink(served.control.c_str()) == 0) std::this_thread::sleep_for(stall);
  const ssize_t put = ::pwrite(served.fd, data, bytes, offset);
  return put < 0 ? -errno : static_cast<int>(put);
}

int sync_file(const char*, int, fuse_file_info*) {
  return ::fdatasync(served.fd) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IMAGE CONTROL MOUNTPOINT\n", argv[0]);
    return 2;
  }
  served.fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  if (served.fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::string image = argv[1];
  served.path = "/" + image.substr(image.rfind('/') + 1);
  served.control = argv[2];

  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.readdir = read_directory;
  operations.open = open_file;
  operations.read = read_file;
  operations.write = write_file;
  operations.fsync = sync_file;
  char* fuse_arguments[] = {argv[0], argv[3], const_cast<char*>("-f"), const_cast<char*>("-o"),
                            const_cast<char*>("auto_unmount")};
  return fuse_main(5, fuse_arguments, &operations, nullptr);
}
