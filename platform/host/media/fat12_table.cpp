// FAT12 allocation table in memory.
#include "platform/host/media/fat12_table.h"

#include <utility>

namespace host {

Fat12Table::Fat12Table(std::vector<uint8_t> bytes, uint32_t cluster_count)
    : bytes_(std::move(bytes)), cluster_count_(cluster_count), reserved_(cluster_count + 2) {
  // Each three bytes hold two entries, an even cluster's and the next's.
  const uint32_t end = cluster_count_ + 2;
  const uint8_t* pair = bytes_.data() + 3;  // clusters 2 and 3
  uint32_t cluster = 2;
  // The even entry is byte 0 and the low half of byte 1, the odd one the high half of byte 1 and
  // byte 2; each adds 1 when all its bits are zero.
  for (; cluster + 1 < end; cluster += 2, pair += 3)
    available_ += (pair[0] == 0 && (pair[1] & 0x0F) == 0) + ((pair[1] & 0xF0) == 0 && pair[2] == 0);
  // An odd cluster count leaves one entry over, whose third byte may lie past the table.
  if (cluster < end && get(static_cast<uint16_t>(cluster)) == 0) ++available_;
}

uint16_t Fat12Table::get(uint16_t cluster) const {
  // Entries are one and a half bytes apart: cluster 4 is the low 12 bits at byte 6, cluster 5 the
  // high 12 bits at byte 7.
  const size_t at = cluster + cluster / 2;
  const uint16_t pair = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

void Fat12Table::set(uint16_t cluster, uint16_t value) {
  const uint16_t old = get(cluster);
  if (in_data_area(cluster)) {
    // reserve() has already taken this cluster off available_, so claiming it must not count it
    // twice.
    if (reserved_[cluster]) {
      reserved_[cluster] = false;
      if (value == 0) ++available_;
    } else if (old == 0 && value != 0) {
      --available_;
    } else if (old != 0 && value == 0) {
      ++available_;
    }
  }
  const size_t at = cluster + cluster / 2;
  value &= 0xFFF;
  if (cluster & 1) {
    // The low half of this byte belongs to the even neighbour. For ABCh, C0h goes in here and ABh
    // in the next byte.
    bytes_[at] = static_cast<uint8_t>((bytes_[at] & 0x0F) | (value << 4));
    bytes_[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>((bytes_[at + 1] & 0xF0) | (value >> 8));
  }
}

FsError Fat12Table::chain(uint16_t first, std::vector<uint16_t>* clusters) const {
  clusters->clear();
  uint16_t cluster = first;
  while (true) {
    // The size limit ends a loop. Free (0) and bad (FF7h) entries fail the range test on the next
    // pass. The clusters gathered so far stay in the list, which mark_clusters_in_use() uses.
    if (!in_data_area(cluster) || clusters->size() >= cluster_count_) return FsError::corrupt;
    clusters->push_back(cluster);
    const uint16_t next = get(cluster);
    if (next >= first_end_of_chain) return FsError::none;
    cluster = next;
  }
}

FsError Fat12Table::reserve(uint32_t count, std::vector<uint16_t>* clusters) {
  // Also guarantees that the search below ends, as available_ counts just the clusters it accepts.
  if (count > available_) return FsError::disk_full;
  // Resuming where the last search ended keeps filling a disk linear overall.
  uint16_t cluster = next_free_;
  for (uint32_t found = 0; found < count;) {
    if (!in_data_area(cluster)) cluster = 2;
    if (get(cluster) == 0 && !reserved_[cluster]) {
      reserved_[cluster] = true;
      clusters->push_back(cluster);
      ++found;
    }
    ++cluster;
  }
  next_free_ = cluster;
  available_ -= count;
  return FsError::none;
}

uint16_t Fat12Table::end_of_chain_towards(uint16_t last, uint16_t now, uint16_t next) {
  // The entry crosses sectors only when its first byte is a sector's last: cluster 341 starts at
  // byte 511.
  if ((last + last / 2) % 512 != 511) return now;
  // An odd cluster's entry keeps its low four bits in the first sector, an
  // even one's its low eight.
  const uint16_t low_mask = (last & 1) ? 0x00F : 0x0FF;
  const uint16_t value = static_cast<uint16_t>((0xFFF & ~low_mask) | (next & low_mask));
  // For cluster 341, next 01Ah gives FFAh, which ends a chain; 013h gives FF3h, which does not, so
  // 0.
  return value >= first_end_of_chain ? value : 0;
}

FsError Fat12Table::reserve_linkable(uint16_t last, std::vector<uint16_t>* clusters) {
  for (uint32_t cluster = 2; cluster < cluster_count_ + 2; ++cluster) {
    const auto candidate = static_cast<uint16_t>(cluster);
    if (get(candidate) != 0 || reserved_[candidate] ||
        end_of_chain_towards(last, get(last), candidate) == 0)
      continue;
    reserved_[candidate] = true;
    --available_;
    clusters->push_back(candidate);
    return FsError::none;
  }
  return FsError::disk_full;
}

void Fat12Table::release(std::span<const uint16_t> clusters) {
  for (uint16_t cluster : clusters) {
    // set() has cleared the mark of claimed clusters, so callers can pass their whole list after
    // linking it.
    if (!in_data_area(cluster) || !reserved_[cluster]) continue;
    reserved_[cluster] = false;
    if (get(cluster) == 0) ++available_;
  }
}

}  // namespace host
