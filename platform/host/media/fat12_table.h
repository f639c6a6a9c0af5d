#pragma once
// The file allocation table of a FAT12 volume, held in memory: cluster chains,
// free space, and clusters set aside for files still being written. Entries
// are packed 12 bits each, exactly as on the medium, so the bytes can be
// written back as they are.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/media/volume.h"

namespace host {

class Fat12Table {
 public:
  static constexpr uint16_t end_of_chain = 0xFFF;
  static constexpr uint16_t bad_cluster = 0xFF7;
  // Any entry from here on ends a chain.
  static constexpr uint16_t first_end_of_chain = 0xFF8;

  // `bytes`: one copy of the table as stored, large enough for
  // `cluster_count` data clusters (numbered from 2).
  Fat12Table(std::vector<uint8_t> bytes, uint32_t cluster_count);

  uint32_t cluster_count() const { return cluster_count_; }
  bool in_data_area(uint16_t cluster) const { return cluster >= 2 && cluster < cluster_count_ + 2; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  uint16_t get(uint16_t cluster) const;
  // Setting a reserved cluster claims it: it is no longer reserved.
  void set(uint16_t cluster, uint16_t value);

  // The clusters of the chain from `first`, in order. corrupt when the chain
  // leaves the data area, runs into a free or bad cluster, or is longer than
  // the volume (a loop).
  FsError chain(uint16_t first, std::vector<uint16_t>* clusters) const;

  // Free clusters that are not reserved.
  uint32_t available() const { return available_; }
  // Sets aside `count` free clusters, appending them to `*clusters`;
  // disk_full, with nothing reserved, when there are not enough.
  FsError reserve(uint32_t count, std::vector<uint16_t>* clusters);
  // Returns clusters still reserved to the free pool; claimed ones are left.
  void release(std::span<const uint16_t> clusters);

  // Linking `last`, the end of a chain on the medium (its entry `now`), to
  // `next` in two writes of one sector each, every state between them sound:
  // an entry that lies across two sectors of the table first gets the
  // end-of-chain value that already has, in one of them, the bytes `next`
  // gives it. Returns that value (`now` when the entry lies in one sector),
  // or 0 when `next` allows none.
  static uint16_t end_of_chain_towards(uint16_t last, uint16_t now, uint16_t next);
  // Sets aside one free cluster that `last` can be linked to as above,
  // appending it to `*clusters`; disk_full when there is none.
  FsError reserve_linkable(uint16_t last, std::vector<uint16_t>* clusters);

 private:
  std::vector<uint8_t> bytes_;
  uint32_t cluster_count_;
  std::vector<bool> reserved_;
  uint32_t available_ = 0;
  uint16_t next_free_ = 2;  // where the search for free clusters resumes
};

}  // namespace host
