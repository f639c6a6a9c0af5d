/*
 * Makes a chosen diskette image fail on demand, for tests of how the host copes with it. While a
 * FailingMedia lives, a hook puts a wrapper round each diskette medium opened under its path. The
 * wrapper and the FailingMedia share one State, so the counts go on when the image is opened
 * again. A faulty write is either refused or lands with wrong bytes, and a faulty flush puts the
 * old sectors back while ordinary reads still show the new ones.
 */
#include "core/machine/failing_medium.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "support/wrapped_medium.h"

namespace test_support {

namespace {

using host::BlockMedium;
using host::FsError;

constexpr uint64_t sector = 512;

// Boot sector fields are little-endian: the bytes 00 02 give 512.
uint32_t get16(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8; }

}  // namespace

struct FailingMedia::State {
  std::string path;
  Fault fault;
  int calls = 0;  // that touched the region
  int faults = 0;
  // By sector: what the medium held before the first write since the last
  // flush that succeeded, and what reads through the host's cache still see
  // after a flush that failed.
  std::map<uint64_t, std::string> before;
  std::map<uint64_t, std::string> cached;

  // Whether this call, one that touches the region, is a faulty one.
  bool strikes() {
    const int call = calls++;
    // With spared 2 and times 1, calls 0 and 1 pass, call 2 fails and call 3 passes again. A
    // negative `times` fails every call after the spared ones.
    const bool faulty =
        call >= fault.spared && (fault.times < 0 || call < fault.spared + fault.times);
    faults += faulty ? 1 : 0;
    return faulty;
  }
};

namespace {

class FailingMedium final : public WrappedMedium {
 public:
  // The regions come from the boot sector as it is at opening, and a later format does not move
  // them. With 1 reserved sector, 2 tables of 9 sectors and 224 root entries, the tables span
  // sectors 1 to 18 and the directory 19 to 32, with data from 33. An all-zero boot sector leaves
  // both empty, so data is the whole medium.
  FailingMedium(std::unique_ptr<BlockMedium> medium, std::shared_ptr<FailingMedia::State> state)
      : WrappedMedium(std::move(medium)), state_(std::move(state)) {
    uint8_t boot[sector] = {};
    inner().read(0, sector, boot);
    const uint32_t fat_start = get16(boot + 14);
    const uint32_t root_start = fat_start + boot[16] * get16(boot + 22);
    tables_ = {fat_start * sector, root_start * sector};
    directory_ = {root_start * sector,
                  (root_start + (get16(boot + 17) * 32 + sector - 1) / sector) * sector};
  }

  FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override {
    if (FsError error = inner().read(offset, bytes, out); error != FsError::none) return error;
    for (const auto& [at, contents] : state_->cached)
      if (at + sector > offset && at < offset + bytes) overlay(at, contents, offset, bytes, out);
    return FsError::none;
  }
  // On a device this skips `cached` and so shows the old sectors that a failed flush put back.
  FsError read_from_medium(uint64_t offset, size_t bytes, uint8_t* out) const override {
    // Only a device can be read past the host's cache.
    return inner().is_block_device() ? inner().read_from_medium(offset, bytes, out)
                                     : read(offset, bytes, out);
  }
  FsError write(uint64_t offset, const uint8_t* data, size_t data_bytes,
                size_t zero_bytes) override {
    const uint64_t end = offset + data_bytes + zero_bytes;
    std::string bytes(reinterpret_cast<const char*>(data), data_bytes);
    bytes.append(zero_bytes, '\0');
    const auto [region_start, region_end] = region();
    // Flush faults are left out here, so that for them only calls to sync are counted.
    const bool touches =
        state_->fault.region != FaultRegion::flush && offset < region_end && end > region_start;
    if (touches && state_->strikes()) {
      // A refused write returns before anything is stored or recorded. A corrupted one goes on and
      // can still report success, so only reading back reveals it.
      if (state_->fault.kind == FaultKind::error) return FsError::write_fault;
      // Each sector of the region lands with one byte wrong.
      for (uint64_t at = std::max(offset, region_start); at < std::min(end, region_end);
           at += sector)
        bytes[at - offset + 7] = static_cast<char>(~bytes[at - offset + 7]);
    }
    // Offsets and lengths must be whole sectors, since `at` is the key in both maps. The old
    // contents have to be read before the write below, and only the first time, so that `before`
    // keeps the state of the last good flush.
    for (uint64_t at = offset; at < end; at += sector) {
      state_->cached.erase(at);
      if (state_->before.count(at) == 0) {
        std::string old(sector, '\0');
        inner().read(at, sector, reinterpret_cast<uint8_t*>(old.data()));
        state_->before[at] = old;
      }
    }
    return inner().write(offset, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  }
  FsError sync() override {
    if (state_->fault.region == FaultRegion::flush && state_->strikes()) {
      // What was written since the last flush never reaches the medium.
      for (const auto& [at, old] : state_->before) {
        std::string written(sector, '\0');
        // The new contents must be saved before the old ones overwrite them on the next lines.
        inner().read(at, sector, reinterpret_cast<uint8_t*>(written.data()));
        state_->cached[at] = written;
        inner().write(at, reinterpret_cast<const uint8_t*>(old.data()), sector, 0);
      }
      // The next flush starts afresh and may succeed, although the lost sectors stay lost.
      state_->before.clear();
      inner().sync();
      return FsError::write_fault;
    }
    const FsError error = inner().sync();
    if (error == FsError::none) state_->before.clear();
    return error;
  }

 private:
  // Ranges are in bytes, with the end excluded.
  std::pair<uint64_t, uint64_t> region() const {
    switch (state_->fault.region) {
      case FaultRegion::tables: return tables_;
      case FaultRegion::directory: return directory_;
      case FaultRegion::data: return {directory_.second, inner().size_bytes()};
      case FaultRegion::flush: break;
    }
    return {0, 0};
  }
  static void overlay(uint64_t at, const std::string& contents, uint64_t offset, size_t bytes,
                      uint8_t* out) {
    // Reading 512 bytes from offset 256 with a cached sector at 512 copies bytes 512 to 767, to
    // out + 256.
    const uint64_t from = std::max(at, offset), to = std::min(at + sector, offset + bytes);
    std::memcpy(out + (from - offset), contents.data() + (from - at), to - from);
  }

  std::shared_ptr<FailingMedia::State> state_;
  std::pair<uint64_t, uint64_t> tables_, directory_;
};

}  // namespace

FailingMedia::FailingMedia(std::string path, Fault fault) : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->fault = fault;
  host::wrap_diskette_media(
      [state = state_](const std::string& opened,
                       std::unique_ptr<BlockMedium> medium) -> std::unique_ptr<BlockMedium> {
        // The path is compared as text, so another spelling of the same file is not wrapped.
        if (opened != state->path) return medium;
        return std::make_unique<FailingMedium>(std::move(medium), state);
      });
}

// This only stops further wrapping. Media already wrapped share the State and keep failing as set.
FailingMedia::~FailingMedia() { host::wrap_diskette_media({}); }

int FailingMedia::faults() const { return state_->faults; }

}  // namespace test_support
