// A medium that stops answering: while a request to it is pending past the
// quiet time, the status line names its drive and counts the seconds.
#include "platform/host/terminal/medium_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Keeps every status line presented, from whichever thread.
class StatusLines : public host::DisplaySink {
 public:
  // Only warnings: they show even on a terminal without a row to spare.
  void present(const host::ScreenFrame& frame) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (frame.status.warning) lines_.push_back(frame.status.text);
  }
  bool active() const override { return true; }
  bool fits() const override { return true; }
  void finish(bool) override {}

  // Waits, as long as it takes up to a minute, for `line`.
  bool shows(const std::string& line) {
    for (int tries = 0; tries < 6000; ++tries) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(lines_.begin(), lines_.end(), line) != lines_.end()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<std::string> lines() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(MediumWatch, AMediumThatStopsAnsweringIsNamedWhileItWaits) {
  StatusLines display;
  const host::VideoAdapter video(host::AdapterKind::colour);
  host::MediumWatch watch(display, video, {{"/dev/sdx", 'A'}, {"sdk.iso", 'D'}},
                          std::chrono::milliseconds(20));
  host::watch_medium_requests(&watch);
  {
    const host::PendingRequest pending("/dev/sdx");
    EXPECT_TRUE(display.shows("A: not answering for 0 s"));
    EXPECT_TRUE(display.shows("A: not answering for 1 s"));
  }
  // The next request counts afresh, for its own drive.
  const size_t drawn = display.lines().size();
  watch.begin("sdk.iso");
  EXPECT_TRUE(display.shows("D: not answering for 0 s"));
  watch.end();
  EXPECT_GT(display.lines().size(), drawn);
  host::watch_medium_requests(nullptr);
}

}  // namespace
