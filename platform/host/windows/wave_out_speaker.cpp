/*
 * Plays the speaker through a ring of four buffers that a thread of its own refills. change() only
 * queues under the lock; play() moves the queue into the schedule, renders a free buffer and hands
 * it to the device, then sleeps on the event the device signals. finish() stops that thread before
 * it silences the device.
 */
#include "platform/host/windows/wave_out_speaker.h"

namespace host {

namespace {

constexpr DWORD sample_rate_hz = SpeakerSchedule::sample_rate_hz;
constexpr size_t buffer_samples = sample_rate_hz / 50;  // 20 ms
constexpr size_t buffer_count = 4;                      // 80 ms ahead of what is heard

}  // namespace

std::unique_ptr<WaveOutSpeaker> WaveOutSpeaker::open() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = sample_rate_hz;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = sample_rate_hz * 2;
  // An auto-reset event: a signal sent while the thread is busy stays set until its next wait, so
  // no wake-up is lost.
  const HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device = nullptr;
  if (done == nullptr) return nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    CloseHandle(done);
    return nullptr;
  }
  return std::unique_ptr<WaveOutSpeaker>(new WaveOutSpeaker(device, done));
}

WaveOutSpeaker::WaveOutSpeaker(HWAVEOUT device, HANDLE done)
    : device_(device),
      done_(done),
      buffers_(buffer_count, std::vector<int16_t>(buffer_samples)),
      headers_(buffer_count) {
  for (size_t i = 0; i < buffer_count; ++i) {
    // The device reads straight from these vectors, so they must not be resized while the headers
    // are in use.
    headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
    headers_[i].dwBufferLength = static_cast<DWORD>(buffer_samples * sizeof(int16_t));
    waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
    headers_[i].dwFlags |= WHDR_DONE;  // free to be filled
  }
  // Started last, since play() uses the device, the headers and the buffers at once.
  player_ = std::thread([this] { play(); });
}

WaveOutSpeaker::~WaveOutSpeaker() {
  // The headers can be unprepared only once the device has given them back, which the reset in
  // finish() brings about.
  finish(0);
  for (WAVEHDR& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof(WAVEHDR));
  waveOutClose(device_);
  CloseHandle(done_);
}

void WaveOutSpeaker::change(uint64_t time_us, double frequency_hz) {
  std::lock_guard<std::mutex> held(lock_);
  changes_.push_back({time_us, frequency_hz});
}

std::string WaveOutSpeaker::finish(uint64_t) {
  {
    std::lock_guard<std::mutex> held(lock_);
    if (stopping_) return "";
    stopping_ = true;
  }
  // Wakes a thread that waits for a buffer, so that it sees `stopping_`. The join comes before the
  // reset so that nothing is queued after it; sound still queued is cut off.
  SetEvent(done_);
  if (player_.joinable()) player_.join();
  waveOutReset(device_);
  return "";
}

void WaveOutSpeaker::play() {
  for (;;) {
    {
      std::lock_guard<std::mutex> held(lock_);
      if (stopping_) return;
    }
    for (size_t i = 0; i < buffer_count; ++i) {
      WAVEHDR& header = headers_[i];
      if (!(header.dwFlags & WHDR_DONE)) continue;
      std::deque<Change> due;
      {
        std::lock_guard<std::mutex> held(lock_);
        // The swap keeps the lock short: change() does not wait while samples are rendered.
        due.swap(changes_);
      }
      for (const Change& change : due) schedule_.add(change.time_us, change.frequency_hz);
      schedule_.render(buffers_[i].data(), buffer_samples);
      header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
      if (waveOutWrite(device_, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return;  // the device went away
    }
    // One wake-up may stand for several finished buffers, which is why each pass looks at all the
    // headers.
    WaitForSingleObject(done_, INFINITE);
  }
}

}  // namespace host
