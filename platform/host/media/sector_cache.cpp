#include "platform/host/media/sector_cache.h"

#include <cstring>
#include <new>

namespace host {

uint8_t* SectorCache::at(std::unique_ptr<uint8_t[]>& area, uint32_t lba) {
  const uint32_t total = image_.geometry().total_sectors();
  if (states_.size() != total) states_.assign(total, State{});
  if (area == nullptr) area.reset(new (std::nothrow) uint8_t[size_t{total} * sector_bytes]);
  return area == nullptr ? nullptr : area.get() + size_t{lba} * sector_bytes;
}

template <typename Pick, typename Visit>
FsError SectorCache::for_each_run(Pick pick, Visit visit) {
  const uint32_t total = static_cast<uint32_t>(states_.size());
  for (uint32_t first = 0; first < total;) {
    if (!pick(states_[first])) {
      ++first;
      continue;
    }
    uint32_t end = first + 1;
    while (end < total && pick(states_[end])) ++end;
    if (FsError error = visit(first, end - first); error != FsError::none) return error;
    first = end;
  }
  return FsError::none;
}

FsError SectorCache::load(uint32_t lba, uint32_t count) {
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (at(memory_, lba) == nullptr) return FsError::read_fault;
  for (uint32_t first = lba; first < lba + count;) {
    State& state = states_[first];
    if (state.held) {
      ++first;
      continue;
    }
    if (state.unflushed) {
      // What was written last, whatever the host made of it.
      std::memcpy(at(memory_, first), written_.at(first).data(), sector_bytes);
      state.held = true;
      ++first;
      continue;
    }
    uint32_t end = first + 1;
    while (end < lba + count && !states_[end].held && !states_[end].unflushed) ++end;
    const uint64_t offset = uint64_t{first} * sector_bytes;
    const size_t bytes = size_t{end - first} * sector_bytes;
    const FsError error = from_medium_ ? image_.read_from_medium(offset, bytes, at(memory_, first))
                                       : image_.read(offset, bytes, at(memory_, first));
    if (error != FsError::none) return error;
    for (uint32_t sector = first; sector < end; ++sector) {
      states_[sector].held = true;
      states_[sector].written_known = false;
    }
    first = end;
  }
  return FsError::none;
}

FsError SectorCache::read(uint64_t offset, size_t bytes, uint8_t* out) {
  if (bytes == 0) return FsError::none;
  const uint64_t first = offset / sector_bytes;
  const uint64_t end = (offset + bytes + sector_bytes - 1) / sector_bytes;
  if (end > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (FsError error = load(static_cast<uint32_t>(first), static_cast<uint32_t>(end - first));
      error != FsError::none)
    return error;
  std::memcpy(out, memory_.get() + offset, bytes);
  return FsError::none;
}

FsError SectorCache::sectors(uint32_t lba, uint32_t count, const uint8_t** held) {
  if (FsError error = load(lba, count); error != FsError::none) return error;
  *held = at(memory_, lba);
  return FsError::none;
}

void SectorCache::pin(uint32_t lba, uint32_t count, const uint8_t* data) {
  uint8_t* memory = at(memory_, lba);
  if (memory == nullptr) return;
  std::memcpy(memory, data, size_t{count} * sector_bytes);
  for (uint32_t sector = lba; sector < lba + count; ++sector) {
    states_[sector].held = true;
    states_[sector].pinned = true;
  }
}

const uint8_t* SectorCache::expected_on_medium(uint32_t lba) {
  const State& state = states_[lba];
  if (state.data) return nullptr;  // not the file system's own
  if (state.written_known) return written_.at(lba).data();
  if (!state.held || state.fresh) return nullptr;
  return state.kept_before ? at(before_, lba) : at(memory_, lba);
}

FsError SectorCache::change(uint32_t lba, uint32_t count, WriteTurn turn, uint8_t** memory) {
  if (from_medium_) return FsError::write_fault;
  if (image_.write_protected()) return FsError::write_protected;
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (at(memory_, lba) == nullptr) return FsError::write_fault;
  if (turn != WriteTurn::fresh) {
    if (FsError error = load(lba, count); error != FsError::none) return error;
    if (at(before_, lba) == nullptr) return FsError::write_fault;
  }
  for (uint32_t sector = lba; sector < lba + count; ++sector) {
    State& state = states_[sector];
    if (turn == WriteTurn::fresh) {
      state.fresh = true;
    } else if (!state.fresh && !state.kept_before) {
      std::memcpy(at(before_, sector), at(memory_, sector), sector_bytes);
      state.kept_before = true;
    }
    state.held = true;
    state.turn = state.fresh ? WriteTurn::fresh : turn;
  }
  *memory = at(memory_, lba);
  return FsError::none;
}

FsError SectorCache::write_out(uint32_t lba, uint32_t count) {
  std::vector<uint8_t> run(size_t{count} * sector_bytes);
  for (uint32_t sector = lba; sector < lba + count; ++sector) {
    states_[sector].written_known = true;
    std::memcpy(run.data() + size_t{sector - lba} * sector_bytes, written_.at(sector).data(), sector_bytes);
  }
  const FsError error = image_.write_sectors(lba, count, run.data());
  if (error != FsError::none) must_rewrite_ = true;
  return error;
}

FsError SectorCache::write_data(uint32_t lba, uint32_t count, const uint8_t* data, size_t data_bytes) {
  if (image_.write_protected()) return FsError::write_protected;
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (at(memory_, lba) == nullptr) return FsError::write_fault;  // states_ made
  for (uint32_t sector = lba; sector < lba + count; ++sector) {
    std::array<uint8_t, sector_bytes>& copy = written_[sector];
    const size_t from = size_t{sector - lba} * sector_bytes;
    const size_t taken = from < data_bytes ? std::min<size_t>(sector_bytes, data_bytes - from) : 0;
    if (taken > 0) std::memcpy(copy.data(), data + from, taken);
    std::memset(copy.data() + taken, 0, sector_bytes - taken);
    State& state = states_[sector];
    state.held = false;  // data passes by
    state.unflushed = true;
    state.data = true;
    state.written_in_batch = true;
  }
  return write_out(lba, count);
}

bool SectorCache::has_turn(WriteTurn turn) const {
  for (const State& state : states_)
    if (state.turn == turn) return true;
  return false;
}

FsError SectorCache::write_turn(WriteTurn turn, bool one_write) {
  if (turn == WriteTurn::none) return FsError::none;
  uint32_t first = 0, last = 0;
  bool any = false;
  for (uint32_t sector = 0; sector < states_.size(); ++sector)
    if (states_[sector].turn == turn) {
      if (!any) first = sector;
      last = sector;
      any = true;
    }
  if (!any) return FsError::none;
  // Held sectors between the changed ones go along, as they are.
  const bool span = one_write;
  return for_each_run([&, turn](const State& state) {
                        const auto sector = static_cast<uint32_t>(&state - states_.data());
                        return state.turn == turn ||
                               (span && state.held && sector > first && sector < last);
                      },
                      [&](uint32_t first, uint32_t count) {
                        for (uint32_t sector = first; sector < first + count; ++sector) {
                          std::memcpy(written_[sector].data(), at(memory_, sector), sector_bytes);
                          State& state = states_[sector];
                          state.turn = WriteTurn::none;
                          state.written_turn = turn;
                          state.unflushed = true;
                          state.data = false;
                          state.written_in_batch = true;
                        }
                        return write_out(first, count);
                      });
}

bool SectorCache::unflushed() const {
  for (const State& state : states_)
    if (state.unflushed) return true;
  return must_rewrite_;
}

FsError SectorCache::flush() {
  if (must_rewrite_) return rewrite_and_flush();
  if (FsError error = image_.sync(); error != FsError::none) {
    must_rewrite_ = true;
    return error;
  }
  for (uint32_t sector = 0; sector < states_.size(); ++sector) {
    State& state = states_[sector];
    state.unflushed = false;
    // File data is the medium's now.
    if (state.data && state.written_known) {
      written_.erase(sector);
      state.written_known = false;
    }
  }
  return FsError::none;
}

FsError SectorCache::rewrite_and_flush() {
  must_rewrite_ = true;
  if (FsError error = for_each_run([](const State& state) { return state.unflushed; },
                                   [&](uint32_t first, uint32_t count) { return write_out(first, count); });
      error != FsError::none)
    return error;
  must_rewrite_ = false;
  return flush();
}

void SectorCache::undo_batch() {
  for (uint32_t sector = 0; sector < states_.size(); ++sector) {
    State& state = states_[sector];
    if (state.fresh) {
      state = State{};
      written_.erase(sector);
      continue;
    }
    if (state.data && state.written_in_batch) {
      state.unflushed = false;
      state.written_known = false;
      written_.erase(sector);
    }
    state.turn = WriteTurn::none;
    if (state.kept_before) {
      std::memcpy(at(memory_, sector), at(before_, sector), sector_bytes);
      state.kept_before = false;
      // Written by the batch: written back, as it was, at its own turn.
      if (state.written_in_batch) {
        state.turn = state.written_turn;
        state.unflushed = false;
      }
    }
    state.written_in_batch = false;
  }
}

void SectorCache::forget(uint32_t lba, uint32_t count) {
  for (uint32_t sector = lba; sector < lba + count && sector < states_.size(); ++sector)
    if (states_[sector].fresh) states_[sector] = State{};
}

void SectorCache::end_batch() {
  for (State& state : states_) {
    state.kept_before = false;
    state.fresh = false;
    state.written_in_batch = false;
  }
}

void SectorCache::drop() {
  bool keeps = must_rewrite_ || !written_.empty();
  for (State& state : states_) {
    if (state.held && !state.pinned && state.turn == WriteTurn::none && !state.kept_before && !state.fresh)
      state.held = false;
    keeps = keeps || state.held || state.unflushed;
  }
  if (keeps) return;
  memory_.reset();
  before_.reset();
  states_.clear();
}

}  // namespace host
