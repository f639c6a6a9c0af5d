#pragma once
// A loop device reads and writes a file: for locking and for telling media
// apart it is that file, whichever name it was given by.
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace host {

struct LoopBacking {
  dev_t device = 0;  // of the file, as a stat of it tells
  ino_t inode = 0;
  uint64_t offset = 0;      // where the device starts in the file
  uint64_t size_limit = 0;  // 0: to the file's end
};

// The file behind the loop device open at `fd`, as the kernel tells it; none
// for any other descriptor, or a loop device with nothing attached.
std::optional<LoopBacking> loop_backing(int fd);

// That file, opened read-only, close-on-exec and above the standard
// handles, checked to be the one the kernel tells; -1 when there is none or
// it cannot be opened.
int open_loop_backing_file(int fd);

}  // namespace host
