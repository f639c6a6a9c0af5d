#pragma once
// A loop device over an image file, standing in for a real diskette in a
// drive, or, attached read-only, a write-protected one. Attaching needs the
// right to do so; tests skip when it fails.
#include <string>

namespace test_support {

class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image, bool read_only = false);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return !path_.empty(); }
  const std::string& path() const { return path_; }  // "/dev/loopN", "" when not attached

 private:
  std::string path_;
};

}  // namespace test_support
