#pragma once
// A diskette image served through a FUSE file system of the tests' own
// (stalling_medium/), whose writes can be made to hang for 7 s, as a drive
// that stops answering and then goes on. Mounting needs /dev/fuse, libfuse3
// and the right to mount; tests skip when it fails. Unmounted when the object
// goes, and with the server however it ends.
#include <sys/types.h>

#include <string>

namespace test_support {

class StallingMedium {
 public:
  // Serves `image` as a file of the same name in `mount_point`, an empty
  // folder; `control` is a path of the test's own for the stall's switch.
  StallingMedium(const std::string& image, const std::string& control,
                 const std::string& mount_point);
  ~StallingMedium();
  StallingMedium(const StallingMedium&) = delete;
  StallingMedium& operator=(const StallingMedium&) = delete;

  bool mounted() const { return why_not_.empty(); }
  // Why it is not mounted; "" when it is.
  const std::string& why_not() const { return why_not_; }
  // The image as served.
  const std::string& path() const { return path_; }
  // The next write hangs for 7 s, then goes on.
  void stall_next_write() const;
  // Whether a write took the stall asked for.
  bool stall_taken() const;

 private:
  void unmount();

  std::string control_, mount_point_, path_, why_not_;
  pid_t server_ = -1;
};

}  // namespace test_support
