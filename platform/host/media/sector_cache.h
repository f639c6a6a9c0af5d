#pragma once
// The sectors of a mounted diskette that its file system keeps in memory:
// the tables and directories once read, and every change until it is durable
// on the medium.
//
// A change is held until its turn comes to be written (the file system
// writes new clusters, then the tables, then the directories, with a flush
// between them, so that the medium is sound wherever the writing stops). A
// sector written is kept, as written, until a flush after it succeeded: a
// retry after a failed write or flush writes it again, since the host may
// have dropped it. The changes of one batch can be undone, on the medium
// too, until the batch ends. File data passes by: written with the new
// clusters, it is kept only until it is durable.
//
// Only the sectors the file system holds or changed have a state, so that
// what a flush or a turn looks at is those few, not the whole medium.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/host/media/floppy_image.h"

namespace host {

// When a changed sector is written, in order.
enum class WriteTurn : uint8_t {
  none,
  fresh,      // clusters newly taken (a new directory's): nothing on the medium reaches them yet
  table,      // the allocation tables
  directory,  // entries in directories the medium already has
};

class SectorCache {
 public:
  // `from_medium`: every read goes to the medium itself, past the host's
  // cache (for a verify, or the report); such a cache changes nothing.
  explicit SectorCache(FloppyImage& image, bool from_medium = false)
      : image_(image), from_medium_(from_medium) {}
  SectorCache(const SectorCache&) = delete;
  SectorCache& operator=(const SectorCache&) = delete;

  FloppyImage& image() { return image_; }

  // `bytes` from byte `offset` of the medium, as changed. The sectors not
  // held are read, each run of them in one call.
  FsError read(uint64_t offset, size_t bytes, uint8_t* out);
  // File data, `bytes` from byte `offset`: from the medium, but for what
  // write_data() gave that is not written yet.
  FsError read_data(uint64_t offset, size_t bytes, uint8_t* out);
  // The sectors from `lba` as held in memory, valid until the next drop.
  FsError sectors(uint32_t lba, uint32_t count, const uint8_t** held);
  // Sectors the caller read from the medium itself, held from now on and
  // never dropped (the system area: what the volume takes the medium to hold).
  void pin(uint32_t lba, uint32_t count, const uint8_t* data);
  // The sector `lba` as the medium should hold it now: as last written, else
  // as the last finished batch left it (nullptr when not held).
  const uint8_t* expected_on_medium(uint32_t lba);
  // The sector `lba` as held in memory, or nullptr when it is not.
  const uint8_t* held(uint32_t lba) const;
  // Counts each time sectors come to be held (read or pinned): while it
  // stays the same in a cache that only reads, so do the sectors held.
  uint64_t arrivals() const { return arrivals_; }
  // Calls `visit` for every sector held or written, with what the medium
  // should hold there, until it returns false.
  template <typename Visit>
  void for_each_expected(Visit visit) {
    for (const auto& [lba, state] : states_)
      if (const uint8_t* expected = expected_on(lba, state))
        if (!visit(lba, expected)) return;
  }

  // The held sectors from `lba`, to be changed in memory by the caller and
  // written at `turn`. Their contents before the batch first changed them
  // are kept, to undo the batch. A fresh cluster is not read: its old
  // contents mean nothing.
  FsError change(uint32_t lba, uint32_t count, WriteTurn turn, uint8_t** memory);
  // File data, `data_bytes` from `data` and zeros to the end of `count`
  // sectors: written at the fresh turn, with the new clusters, and kept
  // until it is durable.
  FsError write_data(uint32_t lba, uint32_t count, const uint8_t* data, size_t data_bytes);
  // Writes every sector changed for `turn` (and, at the fresh turn, the
  // file data), each run of contiguous ones in one write; `one_write`: all
  // in one, with the held sectors between them (the copies of a table,
  // which a killed process then never leaves disagreeing). A sector counts
  // as written when its write was tried.
  FsError write_turn(WriteTurn turn, bool one_write = false);
  // Whether anything was written that no flush has yet made durable.
  bool unflushed() const;
  // The medium's flush; on success what was written is durable.
  FsError flush();
  // Everything written since the last successful flush, written again, then
  // flushed: after a failed write or flush, the host may have lost any of it.
  FsError rewrite_and_flush();

  // Takes back every change of the batch: memory holds the sectors as the
  // batch found them, file data and fresh clusters are forgotten, and the
  // sectors already written are changed again, at their own turn, to be
  // written back. What earlier batches wrote and no flush yet made durable
  // is kept, to be written again.
  void undo_batch();
  // Forgets fresh sectors the batch will not use after all.
  void forget(uint32_t lba, uint32_t count);
  // The batch's changes stay: nothing of them can be undone any more.
  void end_batch();
  // Forgets every sector held that holds no change; what is read next comes
  // from the medium.
  void drop();

 private:
  struct State {
    bool held = false;
    bool pinned = false;
    WriteTurn turn = WriteTurn::none;          // changed, to be written at this turn
    WriteTurn written_turn = WriteTurn::none;  // the turn it was last written at
    bool kept_before = false;                  // its contents before the batch are in before_
    bool fresh = false;                        // taken by this batch: forgotten by an undo
    bool written_in_batch = false;
    bool unflushed = false;      // written, as in written_, and not yet durable
    bool written_known = false;  // written_ holds what was last written there
    // Something for a turn, a flush or the batch's end to change.
    bool active() const {
      return turn != WriteTurn::none || unflushed || kept_before || fresh || written_in_batch;
    }
    // Nothing to remember: the sector needs no state.
    bool idle() const {
      return !held && !pinned && turn == WriteTurn::none && !kept_before && !fresh &&
             !written_in_batch && !unflushed && !written_known;
    }
  };
  // File data not yet durable: `data_bytes` of `bytes`, zeros after them to
  // the end of `count` sectors.
  struct DataRun {
    uint32_t lba = 0;
    uint32_t count = 0;
    size_t data_bytes = 0;
    std::unique_ptr<uint8_t[]> bytes;
    bool written = false;
  };
  // Sectors to write: `data_bytes` from `data`, zeros after them to the end
  // of `count` sectors.
  struct Piece {
    uint32_t lba = 0;
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    size_t data_bytes = 0;
  };

  // The sector `lba` of `area`, allocated first (uninitialised: what is held
  // there is always put there first); nullptr when there is no memory.
  uint8_t* at(std::unique_ptr<uint8_t[]>& area, uint32_t lba);
  const uint8_t* expected_on(uint32_t lba, const State& state);
  FsError load(uint32_t lba, uint32_t count);
  // `count` sectors from `lba` as written_ holds them, to be written.
  Piece written_piece(uint32_t lba, uint32_t count);
  // The file data, marked written, to be written.
  void add_data(bool unwritten_only, std::vector<Piece>* pieces);
  // Writes `pieces` in order, each stretch of them that continues the one
  // before on the medium in one write (by LBA, where none overlap).
  FsError write_pieces(std::vector<Piece> pieces);
  // The sector's state, an active one from now on.
  State& activate(uint32_t lba);
  // Sorts active_, without repeats and without sectors no longer active.
  void tidy_active();

  FloppyImage& image_;
  bool from_medium_;
  // By LBA, each the whole medium, allocated on first use and never
  // initialised: the host gives memory only to the pages touched.
  std::unique_ptr<uint8_t[]> memory_;  // as changed
  std::unique_ptr<uint8_t[]> before_;  // before the batch's first change
  // As last written: the file system's own sectors, for as long as the
  // volume lives (what the medium should hold).
  std::unique_ptr<uint8_t[]> written_;
  // The file system's sectors held, changed or written, by LBA; file data
  // has none.
  std::map<uint32_t, State> states_;
  // The sectors whose states are active, by LBA (sorted and each once after
  // tidy_active()): all a turn, a flush or a batch needs to look at.
  std::vector<uint32_t> active_;
  std::vector<DataRun> data_runs_;
  // A write or flush failed: no flush counts until everything unflushed was
  // written again.
  bool must_rewrite_ = false;
  uint64_t arrivals_ = 0;
};

}  // namespace host
