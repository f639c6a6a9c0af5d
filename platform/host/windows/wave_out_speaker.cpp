#include "platform/host/windows/wave_out_speaker.h"

#include <cmath>

namespace host {

namespace {

constexpr DWORD sample_rate_hz = 22050;
constexpr size_t buffer_samples = sample_rate_hz / 50;  // 20 ms
constexpr size_t buffer_count = 4;                       // 80 ms ahead of what is heard
constexpr int16_t amplitude = 6000;
// How far a change may lie from where the machine's time says it falls
// before it is played at once: late after a key wait, early at full speed.
constexpr uint64_t late_samples = sample_rate_hz / 10;
constexpr uint64_t early_samples = sample_rate_hz / 2;

}  // namespace

std::unique_ptr<WaveOutSpeaker> WaveOutSpeaker::open() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = sample_rate_hz;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = sample_rate_hz * 2;
  const HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device = nullptr;
  if (done == nullptr) return nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR) {
    CloseHandle(done);
    return nullptr;
  }
  return std::unique_ptr<WaveOutSpeaker>(new WaveOutSpeaker(device, done));
}

WaveOutSpeaker::WaveOutSpeaker(HWAVEOUT device, HANDLE done)
    : device_(device), done_(done), buffers_(buffer_count, std::vector<int16_t>(buffer_samples)),
      headers_(buffer_count) {
  for (size_t i = 0; i < buffer_count; ++i) {
    headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
    headers_[i].dwBufferLength = static_cast<DWORD>(buffer_samples * sizeof(int16_t));
    waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
    headers_[i].dwFlags |= WHDR_DONE;  // free to be filled
  }
  player_ = std::thread([this] { play(); });
}

WaveOutSpeaker::~WaveOutSpeaker() {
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
      render(buffers_[i].data(), buffer_samples);
      header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
      if (waveOutWrite(device_, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return;  // the device went away
    }
    WaitForSingleObject(done_, INFINITE);
  }
}

void WaveOutSpeaker::render(int16_t* samples, size_t count) {
  std::deque<Change> due;
  {
    std::lock_guard<std::mutex> held(lock_);
    due.swap(changes_);
  }
  std::deque<std::pair<uint64_t, double>> scheduled;  // sample, frequency
  for (const Change& change : due) {
    uint64_t sample = anchor_sample_ + (change.time_us - anchor_us_) * sample_rate_hz / 1000000;
    if (!anchored_ || change.time_us < anchor_us_ || sample + late_samples < rendered_ ||
        sample > rendered_ + early_samples) {
      anchored_ = true;
      anchor_us_ = change.time_us;
      anchor_sample_ = sample = rendered_;
    }
    scheduled.emplace_back(sample, change.frequency_hz);
  }
  for (size_t i = 0; i < count; ++i, ++rendered_) {
    while (!scheduled.empty() && scheduled.front().first <= rendered_) {
      frequency_hz_ = scheduled.front().second;
      scheduled.pop_front();
    }
    int16_t sample = 0;
    if (frequency_hz_ > 0) {
      phase_ += frequency_hz_ / sample_rate_hz;
      phase_ -= std::floor(phase_);
      sample = phase_ < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
    }
    samples[i] = sample;
  }
  // Changes that fall after this buffer wait for the next.
  if (!scheduled.empty()) {
    std::lock_guard<std::mutex> held(lock_);
    for (auto it = scheduled.rbegin(); it != scheduled.rend(); ++it) {
      const uint64_t at_us = anchor_us_ + (it->first - anchor_sample_) * 1000000 / sample_rate_hz;
      changes_.push_front({at_us, it->second});
    }
  }
}

}  // namespace host
