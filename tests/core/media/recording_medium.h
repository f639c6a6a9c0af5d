#pragma once
// Every write and flush the machine makes to its diskette media, in order, as
// the media received them: a run recorded whole, to rebuild afterwards each
// state a crash or a pulled diskette could leave.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

struct MediumEvent {
  bool flush = false;
  uint64_t offset = 0;  // of a write
  std::string bytes;    // written, the zeros after the data included
};

struct MediumLog {
  std::string start;  // the medium's bytes when it was first opened
  std::vector<MediumEvent> events;
};

// While it lives, every diskette medium the machine opens is recorded, by
// the path it was opened from (each opening of one path in one log).
class MediumRecorder {
 public:
  MediumRecorder();
  ~MediumRecorder();
  MediumRecorder(const MediumRecorder&) = delete;
  MediumRecorder& operator=(const MediumRecorder&) = delete;

  // nullptr when nothing was opened from `path`.
  const MediumLog* log(const std::string& path) const;

 private:
  std::map<std::string, std::shared_ptr<MediumLog>> logs_;
};

}  // namespace test_support
