/*
 * Puts a recording layer around diskette media as they are opened. The recorder registers a
 * callback that copies a medium's contents into a log when its path is first opened, and wraps the
 * medium at each opening. The wrapper passes writes and flushes on and appends the successful ones
 * to the log. Wrappers and recorder share ownership of the log, so a reopened path continues the
 * same list of events.
 */
#include "core/media/recording_medium.h"

#include <utility>

#include "support/wrapped_medium.h"

namespace test_support {

namespace {

using host::BlockMedium;
using host::FsError;

// Notes each write and each flush that succeeded.
class RecordingMedium final : public WrappedMedium {
 public:
  RecordingMedium(std::unique_ptr<BlockMedium> inner, std::shared_ptr<MediumLog> log)
      : WrappedMedium(std::move(inner)), log_(std::move(log)) {}

  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override {
    // The inner medium goes first, so a failed write leaves no event and the log matches what was
    // accepted.
    const FsError error = inner().write(offset, data, data_bytes, zero_bytes);
    if (error == FsError::none) {
      std::string bytes(reinterpret_cast<const char*>(data), data_bytes);
      bytes.append(zero_bytes, '\0');
      log_->events.push_back({false, offset, std::move(bytes)});
    }
    return error;
  }
  FsError sync() override {
    const FsError error = inner().sync();
    if (error == FsError::none) log_->events.push_back({true, 0, {}});
    return error;
  }

 private:
  std::shared_ptr<MediumLog> log_;
};

}  // namespace

MediumRecorder::MediumRecorder() {
  host::wrap_diskette_media([this](const std::string& path, std::unique_ptr<BlockMedium> medium) {
    std::shared_ptr<MediumLog>& log = logs_[path];
    if (!log) {
      log = std::make_shared<MediumLog>();
      log->start.resize(medium->size_bytes());
      medium->read(0, log->start.size(), reinterpret_cast<uint8_t*>(log->start.data()));
    }
    return std::make_unique<RecordingMedium>(std::move(medium), log);
  });
}

// The callback holds `this`, so it must be replaced before the map of logs is gone.
MediumRecorder::~MediumRecorder() { host::wrap_diskette_media({}); }

const MediumLog* MediumRecorder::log(const std::string& path) const {
  const auto found = logs_.find(path);
  return found == logs_.end() ? nullptr : found->second.get();
}

}  // namespace test_support
