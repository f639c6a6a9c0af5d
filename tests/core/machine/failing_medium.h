#pragma once
// A diskette medium that fails as a bad diskette, a pulled one or a failing
// drive does, driven by a description of the fault: writes to the tables,
// the root directory or the data area failing or landing with wrong bytes,
// or flushes failing, once or for good. A flush that fails loses what was
// written since the last one, as Linux does (and reports it that once): the
// medium keeps what it held, while reads through the host's cache still see
// what was written.
#include <memory>
#include <string>

namespace test_support {

enum class FaultRegion { tables, directory, data, flush };
enum class FaultKind { error, wrong_bytes };

struct Fault {
  FaultRegion region = FaultRegion::data;
  FaultKind kind = FaultKind::error;
  int spared = 0;  // calls that touch the region let through before the first fault
  int times = 1;   // faulty calls after them; -1: every one from then on
};

// While it lives, every diskette medium opened from `path` fails as `fault`
// says (across reopenings: one diskette).
class FailingMedia {
 public:
  FailingMedia(std::string path, Fault fault);
  ~FailingMedia();
  FailingMedia(const FailingMedia&) = delete;
  FailingMedia& operator=(const FailingMedia&) = delete;

  // Calls that failed or wrote wrong bytes so far.
  int faults() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace test_support
