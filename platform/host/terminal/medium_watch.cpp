#include "platform/host/terminal/medium_watch.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <utility>

namespace host {

namespace {

std::atomic<MediumWatch*> current_watch{nullptr};

// A thread that takes no signal: the session's handlers must run on the main
// thread, where a continue interrupts the read of the keys (see
// terminal_session.cpp).
template <typename Function>
std::thread thread_without_signals(Function function) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(function));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace

MediumWatch::MediumWatch(DisplaySink& display, const VideoAdapter& video,
                         std::map<std::string, char> letters, std::chrono::milliseconds quiet)
    : display_(display),
      video_(video),
      letters_(std::move(letters)),
      quiet_(quiet),
      thread_(thread_without_signals([this] { watch(); })) {}

MediumWatch::~MediumWatch() {
  MediumWatch* self = this;
  current_watch.compare_exchange_strong(self, nullptr);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void MediumWatch::begin(const std::string& path) {
  const auto found = letters_.find(path);
  if (found == letters_.end()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    letter_ = found->second;
    since_ = std::chrono::steady_clock::now();
    shown_seconds_ = -1;
    pending_ = true;
  }
  wake_.notify_one();
}

void MediumWatch::end() {
  const std::lock_guard<std::mutex> lock(mutex_);
  pending_ = false;
}

void MediumWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!pending_) {
      wake_.wait(lock);
      continue;
    }
    const auto waited = std::chrono::steady_clock::now() - since_;
    if (waited < quiet_) {
      wake_.wait_until(lock, since_ + quiet_);
      continue;
    }
    const long seconds =
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
    if (seconds != shown_seconds_) {
      shown_seconds_ = seconds;
      // The display and video memory need no lock of their own: while a
      // request is pending the main thread is inside the medium's system
      // call and touches neither, and it ends the request under mutex_, so
      // its next present() follows this one. Only the session's signal
      // handlers run on it meanwhile; the session keeps what they write
      // apart from this thread's writes.
      // A warning: shown even where the terminal has no row to spare.
      display_.present(video_.frame(StatusLine{
          std::string(1, letter_) + ": not answering for " + std::to_string(seconds) + " s", true,
          ""}));
    }
    wake_.wait_until(lock, since_ + std::chrono::seconds(seconds + 1));
  }
}

void watch_medium_requests(MediumWatch* watch) { current_watch.store(watch); }

PendingRequest::PendingRequest(const std::string& path) : watch_(current_watch.load()) {
  if (watch_ != nullptr) watch_->begin(path);
}

PendingRequest::~PendingRequest() {
  if (watch_ != nullptr) watch_->end();
}

}  // namespace host
