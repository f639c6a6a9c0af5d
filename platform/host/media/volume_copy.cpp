/*
 * Copies a tree by listing the source in full, then making each entry on the target in list order.
 * Parents come before their contents in that list, so a file's directory exists by the time
 * copy_file creates it.
 */
#include "platform/host/media/volume_copy.h"

#include <array>

#include "platform/host/media/volume_contents.h"

namespace host {

namespace {

FsError copy_file(Volume& from, Volume& to, const DosPath& path) {
  DirEntry entry;
  if (FsError error = from.stat(path, &entry); error != FsError::none) return error;
  std::unique_ptr<FileReader> reader;
  std::unique_ptr<FileWriter> writer;
  if (FsError error = from.open_read(path, &reader); error != FsError::none) return error;
  if (FsError error = to.create_file(path, reader->size(), entry.modified, &writer);
      error != FsError::none)
    return error;
  std::array<uint8_t, 16384> block{};
  for (uint64_t offset = 0; offset < reader->size();) {
    size_t got = 0;
    if (FsError error = reader->read(offset, block, &got); error != FsError::none) return error;
    // An empty read would leave the offset where it is and the loop would never end.
    if (got == 0) return FsError::read_fault;  // shorter than it said
    if (FsError error = writer->write(std::span<const uint8_t>(block.data(), got));
        error != FsError::none)
      return error;
    offset += got;
  }
  // Reached only when every byte is written; an error on the way drops the writer without a
  // commit.
  return writer->commit();
}

}  // namespace

FsError copy_tree(Volume& from, Volume& to) {
  std::vector<TreeEntry> entries;
  if (FsError error = list_tree(from, &entries); error != FsError::none) return error;
  for (const TreeEntry& entry : entries) {
    DirEntry made;
    from.stat(entry.path, &made);
    const FsError error = entry.is_directory ? to.make_directory(entry.path, made.modified)
                                             : copy_file(from, to, entry.path);
    if (error != FsError::none) return error;
  }
  return FsError::none;
}

}  // namespace host
