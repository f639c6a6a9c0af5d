#pragma once
// A medium that stops answering (a drive that hangs, a diskette it cannot
// read and keeps trying): while one request to it has been pending for more
// than five seconds, the status line says "A: not answering for N s". The
// machine's own thread is inside the request, so a thread of the watch's
// own draws it.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/machine/home.h"
#include "platform/host/video/video_adapter.h"

namespace host {

class MediumWatch {
 public:
  // Shows `video` on `display`, both of which outlive the watch or see no
  // request pending while they go. `letters`: each medium's drive letter,
  // by the path it is opened from.
  MediumWatch(DisplaySink& display, const VideoAdapter& video, std::map<std::string, char> letters,
              std::chrono::milliseconds quiet = std::chrono::seconds(5));
  ~MediumWatch();
  MediumWatch(const MediumWatch&) = delete;
  MediumWatch& operator=(const MediumWatch&) = delete;

  // Around each request to the medium opened from `path`; one at a time.
  void begin(const std::string& path);
  void end();

 private:
  void watch();

  DisplaySink& display_;
  const VideoAdapter& video_;
  const std::map<std::string, char> letters_;
  const std::chrono::milliseconds quiet_;
  std::mutex mutex_;  // held while the watch draws: the request cannot end meanwhile
  std::condition_variable wake_;
  bool stopping_ = false;
  bool pending_ = false;
  char letter_ = 'A';
  std::chrono::steady_clock::time_point since_;
  long shown_seconds_ = -1;
  std::thread thread_;
};

// The watch that the terminal's media report their requests to; nullptr
// for none.
void watch_medium_requests(MediumWatch* watch);

// One request to the medium opened from `path`, for the life of the object.
class PendingRequest {
 public:
  explicit PendingRequest(const std::string& path);
  ~PendingRequest();
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

 private:
  MediumWatch* watch_;
};

}  // namespace host
