/*
 * Lists both trees, then matches them by path: entries are sorted into missing, extra and
 * different, and files present on both sides are read in step, block by block. The first error
 * ends the comparison, so the differences gathered by then are only partial.
 */
#include "platform/host/media/volume_compare.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/host/media/volume_contents.h"

namespace host {

namespace {

constexpr size_t block_bytes = 16384;

// Whether the file at `path` holds the same bytes on both volumes.
FsError same_bytes(Volume& expected, Volume& actual, const DosPath& path, bool* same) {
  std::unique_ptr<FileReader> ours, theirs;
  if (FsError error = expected.open_read(path, &ours); error != FsError::none) return error;
  if (FsError error = actual.open_read(path, &theirs); error != FsError::none) return error;
  *same = ours->size() == theirs->size();
  std::array<uint8_t, block_bytes> a{}, b{};
  // Files of unequal size skip the loop, so none of their data is read. With full reads, 40000
  // equal bytes take three passes: 16384, 16384 and 7232.
  for (uint64_t offset = 0; *same && offset < ours->size();) {
    size_t got_a = 0, got_b = 0;
    if (FsError error = ours->read(offset, a, &got_a); error != FsError::none) return error;
    if (FsError error = theirs->read(offset, b, &got_b); error != FsError::none) return error;
    if (got_a == 0) break;
    *same = got_a == got_b &&
            std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(got_a), b.begin());
    offset += got_a;
  }
  return FsError::none;
}

}  // namespace

FsError compare_trees(Volume& expected, Volume& actual, TreeDifferences* differences) {
  *differences = TreeDifferences{};
  std::vector<TreeEntry> wanted, found;
  if (FsError error = list_tree(expected, &wanted); error != FsError::none) return error;
  if (FsError error = list_tree(actual, &found); error != FsError::none) return error;
  // Both volumes give canonical 8.3 names, upper case.
  std::map<DosPath, const TreeEntry*> on_actual;
  // The map points into `found`, which must not grow or be reordered while the map is in use.
  for (const TreeEntry& entry : found) on_actual[entry.path] = &entry;
  for (const TreeEntry& entry : wanted) {
    const auto there = on_actual.find(entry.path);
    // A file on one side and a directory on the other stays in the map, so its path is reported as
    // both missing and extra.
    if (there == on_actual.end() || there->second->is_directory != entry.is_directory) {
      differences->missing.push_back(tree_path_text(entry));
      continue;
    }
    on_actual.erase(there);
    if (entry.is_directory) continue;
    bool same = false;
    if (FsError error = same_bytes(expected, actual, entry.path, &same); error != FsError::none)
      return error;
    if (!same) differences->different.push_back(tree_path_text(entry));
  }
  // What is left in the map had no match; walking `found` instead of the map reports it in listing
  // order.
  for (const TreeEntry& entry : found)
    if (on_actual.count(entry.path) != 0) differences->extra.push_back(tree_path_text(entry));
  return FsError::none;
}

}  // namespace host
