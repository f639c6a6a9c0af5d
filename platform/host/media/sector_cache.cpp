/*
 * Keeps sectors of a diskette image in up to three areas, each as large as the diskette: memory_
 * has the current content, before_ the content ahead of the batch's changes, and written_ what was
 * last handed over for writing. states_ tells which of these count for a sector, and active_ lists
 * sectors with work pending. change and write_data only prepare; write_turn sends the sectors of
 * one turn, and flush syncs the image. After a failed write or sync, the next flush first sends
 * everything unflushed again. A batch closes with end_batch, or with undo_batch, which brings the
 * old content back.
 */
#include "platform/host/media/sector_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/host/media/consecutive_runs.h"

namespace host {

// Allocates the area on first use and gives nullptr when memory runs out. The new bytes are not
// initialised, so an area says nothing about a sector until its state does. Pointers into an area
// last until drop frees it.
uint8_t* SectorCache::at(std::unique_ptr<uint8_t[]>& area, uint32_t lba) {
  if (area == nullptr)
    area.reset(new (std::nothrow)
                   uint8_t[size_t{image_.geometry().total_sectors()} * sector_bytes]);
  return area == nullptr ? nullptr : area.get() + size_t{lba} * sector_bytes;
}

namespace {

// Each run of consecutive sectors in `sorted`, a list of LBAs in order.
template <typename Visit>
void for_each_run(const std::vector<uint32_t>& sorted, Visit visit) {
  for (size_t first = 0, end; first < sorted.size(); first = end) {
    end = run_end(sorted, first);
    visit(sorted[first], static_cast<uint32_t>(end - first));
  }
}

}  // namespace

SectorCache::State& SectorCache::activate(uint32_t lba) {
  active_.push_back(lba);
  return states_[lba];
}

void SectorCache::tidy_active() {
  std::sort(active_.begin(), active_.end());
  active_.erase(std::unique(active_.begin(), active_.end()), active_.end());
  // An entry can outlive its state, since forget and drop erase states without touching active_.
  // Once these are gone, states_.at finds a state for each entry left.
  std::erase_if(active_, [this](uint32_t lba) {
    const auto found = states_.find(lba);
    return found == states_.end() || !found->second.active();
  });
}

FsError SectorCache::load(uint32_t lba, uint32_t count) {
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (at(memory_, lba) == nullptr) return FsError::read_fault;
  // `next`: the first state at or after the sector looked at.
  auto next = states_.lower_bound(lba);
  auto known = [&](uint32_t sector) {
    return next != states_.end() && next->first == sector &&
           (next->second.held || next->second.unflushed);
  };
  // load(10, 5) with only 12 held reads 10 and 11 in one go, steps over 12, then reads 13 and 14.
  // Held sectors are never read again, as that would overwrite changes waiting in memory_.
  for (uint32_t first = lba; first < lba + count;) {
    if (known(first)) {
      State& state = next->second;
      // Unflushed: what was written last, whatever the host made of it.
      if (!state.held) std::memcpy(at(memory_, first), at(written_, first), sector_bytes);
      state.held = true;
      ++next;
      ++first;
      continue;
    }
    // The run up to the next sector held.
    const auto run_next = next;
    uint32_t end = first;
    // A state that is neither held nor unflushed does not end the run: next moves past it and its
    // sector is read afresh.
    for (; end < lba + count && !known(end); ++end)
      if (next != states_.end() && next->first == end) ++next;
    const uint64_t offset = uint64_t{first} * sector_bytes;
    const size_t bytes = size_t{end - first} * sector_bytes;
    const FsError error = from_medium_ ? image_.read_from_medium(offset, bytes, at(memory_, first))
                                       : image_.read(offset, bytes, at(memory_, first));
    if (error != FsError::none) return error;
    ++arrivals_;
    for (auto hint = run_next; first < end; ++first) {
      hint = std::next(states_.try_emplace(hint, first));
      State& state = std::prev(hint)->second;
      state.held = true;
      // memory_ now has what was just read, so expected_on must answer from it and not from an
      // older written_ copy.
      state.written_known = false;
    }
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

// File data is not kept as held sectors. It comes from the image, and runs given to write_data but
// not yet sent are laid over it in the order given, so the latest wins. Bytes of a run past its
// data_bytes come out as zeros.
FsError SectorCache::read_data(uint64_t offset, size_t bytes, uint8_t* out) {
  if (FsError error = image_.read(offset, bytes, out); error != FsError::none) return error;
  for (const DataRun& run : data_runs_) {
    if (run.written) continue;
    const uint64_t first = std::max<uint64_t>(offset, uint64_t{run.lba} * sector_bytes);
    const uint64_t end =
        std::min<uint64_t>(offset + bytes, (uint64_t{run.lba} + run.count) * sector_bytes);
    for (uint64_t at = first; at < end; ++at) {
      const uint64_t in_run = at - uint64_t{run.lba} * sector_bytes;
      out[at - offset] = in_run < run.data_bytes ? run.bytes[in_run] : 0;
    }
  }
  return FsError::none;
}

FsError SectorCache::sectors(uint32_t lba, uint32_t count, const uint8_t** held) {
  if (FsError error = load(lba, count); error != FsError::none) return error;
  *held = at(memory_, lba);
  return FsError::none;
}

// Pinned sectors stay held through drop. If the area cannot be allocated, nothing is pinned and
// load reads the sectors when they are asked for.
void SectorCache::pin(uint32_t lba, uint32_t count, const uint8_t* data) {
  uint8_t* memory = at(memory_, lba);
  if (memory == nullptr) return;
  std::memcpy(memory, data, size_t{count} * sector_bytes);
  ++arrivals_;
  for (uint32_t sector = lba; sector < lba + count; ++sector) {
    State& state = states_[sector];
    state.held = true;
    state.pinned = true;
  }
}

// The copy last handed over for writing comes first. Without one, a sector changed in this batch
// answers from before_, because memory_ already has the change, and an unchanged one from memory_.
// nullptr means its content on the medium is not known, as for a fresh sector, which is not read
// before it is changed.
const uint8_t* SectorCache::expected_on(uint32_t lba, const State& state) {
  if (state.written_known) return at(written_, lba);
  if (!state.held || state.fresh) return nullptr;
  return state.kept_before ? at(before_, lba) : at(memory_, lba);
}

const uint8_t* SectorCache::expected_on_medium(uint32_t lba) {
  const auto found = states_.find(lba);
  return found == states_.end() ? nullptr : expected_on(lba, found->second);
}

const uint8_t* SectorCache::held(uint32_t lba) const {
  const auto found = states_.find(lba);
  return found != states_.end() && found->second.held ? memory_.get() + size_t{lba} * sector_bytes
                                                      : nullptr;
}

// Gives the caller memory to edit; nothing is written until write_turn. For a fresh turn the old
// content is not loaded, so the caller must fill the sectors and not count on what is there. For
// other turns, loading and allocating before_ come first, so a failure returns before any sector
// is marked as changed.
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
    State& state = activate(sector);
    if (turn == WriteTurn::fresh) {
      state.fresh = true;
    } else if (!state.fresh && !state.kept_before) {
      // Copied only at a sector's first change in a batch. A second copy would take the batch's
      // own content, and undo_batch would restore that.
      std::memcpy(at(before_, sector), at(memory_, sector), sector_bytes);
      state.kept_before = true;
    }
    state.held = true;
    state.turn = state.fresh ? WriteTurn::fresh : turn;
  }
  *memory = at(memory_, lba);
  return FsError::none;
}

SectorCache::Piece SectorCache::written_piece(uint32_t lba, uint32_t count) {
  for (uint32_t sector = lba; sector < lba + count; ++sector)
    states_.at(sector).written_known = true;
  return {lba, count, at(written_, lba), size_t{count} * sector_bytes};
}

// The pieces point into the runs' own bytes, so data_runs_ must not lose a run until they are
// written. Rewriting passes false to send the runs already written as well.
void SectorCache::add_data(bool unwritten_only, std::vector<Piece>* pieces) {
  for (DataRun& run : data_runs_) {
    if (unwritten_only && run.written) continue;
    run.written = true;
    pieces->push_back({run.lba, run.count, run.bytes.get(), run.data_bytes});
  }
}

FsError SectorCache::write_pieces(std::vector<Piece> pieces) {
  std::vector<Piece> by_lba = pieces;
  std::sort(by_lba.begin(), by_lba.end(),
            [](const Piece& a, const Piece& b) { return a.lba < b.lba; });
  bool overlap = false;
  // Comparing neighbours is enough: in sorted order, a piece that reaches into a later one also
  // reaches into the next.
  for (size_t i = 1; i < by_lba.size(); ++i)
    overlap = overlap || by_lba[i].lba < by_lba[i - 1].lba + by_lba[i - 1].count;
  // Overlapping pieces (file data given twice) go in the order given, the last one last.
  if (!overlap) pieces = std::move(by_lba);
  // Pieces that follow each other on the medium go in one write.
  std::vector<BlockMedium::Piece> stretch;
  for (size_t first = 0; first < pieces.size();) {
    size_t end = first + 1;
    uint32_t count = pieces[first].count;
    // Pieces at 10 (2 sectors), 12 (3) and 20 (1) make two writes: 10 to 14, then 20.
    while (end < pieces.size() && pieces[end].lba == pieces[first].lba + count)
      count += pieces[end++].count;
    stretch.clear();
    for (size_t i = first; i < end; ++i) {
      stretch.push_back({pieces[i].data, pieces[i].data_bytes});
      stretch.push_back({nullptr, size_t{pieces[i].count} * sector_bytes - pieces[i].data_bytes});
    }
    if (FsError error = image_.write_sectors(pieces[first].lba, count, stretch);
        error != FsError::none) {
      // Part of the pieces may have reached the medium and the rest are not tried, so the next
      // flush has to send all unflushed content again.
      must_rewrite_ = true;
      return error;
    }
    first = end;
  }
  return FsError::none;
}

FsError SectorCache::write_data(uint32_t lba, uint32_t count, const uint8_t* data,
                                size_t data_bytes) {
  if (image_.write_protected()) return FsError::write_protected;
  if (uint64_t{lba} + count > image_.geometry().total_sectors()) return FsError::sector_not_found;
  if (data_bytes > size_t{count} * sector_bytes) return FsError::write_fault;
  // Whatever the file system held there is gone.
  for (auto sector = states_.lower_bound(lba);
       sector != states_.end() && sector->first < lba + count; ++sector) {
    sector->second.held = false;
    sector->second.written_known = false;
  }
  // The bytes are copied, so the caller's buffer may go at once. They reach the image with the
  // next fresh turn.
  DataRun& run = data_runs_.emplace_back(
      DataRun{lba, count, data_bytes, std::unique_ptr<uint8_t[]>(new uint8_t[data_bytes])});
  std::memcpy(run.bytes.get(), data, data_bytes);
  return FsError::none;
}

FsError SectorCache::write_turn(WriteTurn turn, bool one_write) {
  if (turn == WriteTurn::none) return FsError::none;
  tidy_active();
  std::vector<uint32_t> sectors;
  for (uint32_t lba : active_)
    if (states_.at(lba).turn == turn) sectors.push_back(lba);
  std::vector<Piece> pieces;
  if (!sectors.empty()) {
    if (at(written_, sectors.front()) == nullptr) return FsError::write_fault;
    if (one_write) {
      // Held sectors between the changed ones go along, as they are.
      const uint32_t first = sectors.front(), last = sectors.back();
      sectors.clear();
      // With 5 and 9 changed and 6 to 8 held, 5 to 9 go in one write. If 7 is not held, it cannot
      // be filled in, and 5 to 6 and 8 to 9 go separately.
      for (auto sector = states_.lower_bound(first);
           sector != states_.end() && sector->first <= last; ++sector)
        if (sector->second.turn == turn || sector->second.held) sectors.push_back(sector->first);
    }
    for_each_run(sectors, [&](uint32_t run_first, uint32_t count) {
      for (uint32_t sector = run_first; sector < run_first + count; ++sector) {
        // written_ keeps what was sent, so a rewrite can repeat it even if memory_ has changed
        // since.
        std::memcpy(at(written_, sector), at(memory_, sector), sector_bytes);
        State& state = activate(sector);
        state.turn = WriteTurn::none;
        state.written_turn = turn;
        state.unflushed = true;
        state.written_in_batch = true;
      }
      pieces.push_back(written_piece(run_first, count));
    });
  }
  // File data goes out with the fresh turn, even when no sector has that turn.
  if (turn == WriteTurn::fresh) add_data(true, &pieces);
  return write_pieces(std::move(pieces));
}

bool SectorCache::unflushed() const {
  if (must_rewrite_ || !data_runs_.empty()) return true;
  for (uint32_t lba : active_)
    if (const auto found = states_.find(lba); found != states_.end() && found->second.unflushed)
      return true;
  return false;
}

// Sectors count as flushed only after a sync that succeeded. If it fails, it is unknown which
// writes lasted, so must_rewrite_ makes the next call repeat them all.
FsError SectorCache::flush() {
  if (must_rewrite_) return rewrite_and_flush();
  if (FsError error = image_.sync(); error != FsError::none) {
    must_rewrite_ = true;
    return error;
  }
  tidy_active();
  for (uint32_t lba : active_) states_.at(lba).unflushed = false;
  tidy_active();
  // File data written is the medium's now.
  std::erase_if(data_runs_, [](const DataRun& run) { return run.written; });
  return FsError::none;
}

FsError SectorCache::rewrite_and_flush() {
  must_rewrite_ = true;
  tidy_active();
  std::vector<uint32_t> sectors;
  for (uint32_t lba : active_)
    if (states_.at(lba).unflushed) sectors.push_back(lba);
  std::vector<Piece> pieces;
  for_each_run(sectors, [&](uint32_t first, uint32_t count) {
    pieces.push_back(written_piece(first, count));
  });
  add_data(false, &pieces);
  if (FsError error = write_pieces(std::move(pieces)); error != FsError::none) return error;
  // Cleared only once all pieces are written, and before the call, or flush would come straight
  // back here.
  must_rewrite_ = false;
  return flush();
}

void SectorCache::undo_batch() {
  // The batch's file data: nothing will point at it.
  data_runs_.clear();
  tidy_active();
  for (uint32_t lba : active_) {
    State& state = states_.at(lba);
    // A fresh sector has no earlier content to return to, so its state goes and a later load reads
    // the image.
    if (state.fresh) {
      states_.erase(lba);
      continue;
    }
    state.turn = WriteTurn::none;
    if (state.kept_before) {
      std::memcpy(at(memory_, lba), at(before_, lba), sector_bytes);
      state.kept_before = false;
      // Written by the batch: written back, as it was, at its own turn.
      if (state.written_in_batch) {
        state.turn = state.written_turn;
        // written_ still has the undone content, and rewrite_and_flush would send it if the sector
        // stayed unflushed.
        state.unflushed = false;
      }
    }
    state.written_in_batch = false;
  }
  tidy_active();
}

void SectorCache::forget(uint32_t lba, uint32_t count) {
  for (auto sector = states_.lower_bound(lba);
       sector != states_.end() && sector->first < lba + count;)
    sector = sector->second.fresh ? states_.erase(sector) : std::next(sector);
}

// Accepts the batch's changes: the before_ copies no longer count, and the next change of a sector
// takes a new one. Turns not yet written and unflushed marks stay, so pending writes are not lost.
void SectorCache::end_batch() {
  tidy_active();
  for (uint32_t lba : active_) {
    State& state = states_.at(lba);
    state.kept_before = false;
    state.fresh = false;
    state.written_in_batch = false;
  }
  tidy_active();
}

void SectorCache::drop() {
  for (auto sector = states_.begin(); sector != states_.end();) {
    State& state = sector->second;
    // Sectors with a change to write or a batch still open must keep their memory. An unflushed
    // one may let go of it, since load brings it back from written_.
    if (state.held && !state.pinned && state.turn == WriteTurn::none && !state.kept_before &&
        !state.fresh)
      state.held = false;
    sector = state.idle() ? states_.erase(sector) : std::next(sector);
  }
  // The areas are freed only when no state, file data or rewrite still needs them.
  if (!states_.empty() || !data_runs_.empty() || must_rewrite_) return;
  memory_.reset();
  before_.reset();
  written_.reset();
}

}  // namespace host
