#include "platform/dos/vorkacmd/file_copy.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/vorkacmd/dos_files.h"
#include "platform/dos/vorkacmd/messages.h"

namespace vorkacmd {

namespace {

constexpr uint8_t read_only = 0;
constexpr uint8_t from_start = 0;
constexpr uint8_t from_end = 2;
constexpr uint16_t read_fault = 30;  // DOS's error for a read that came back short

bool is_device(uint16_t handle) {
  dos::Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  return !dos::dos_function(r) && (r.dx & 0x80) != 0;
}

uint16_t file_size(uint16_t handle, uint32_t& size) {
  size = 0;
  if (const uint16_t error = dos::seek_file(handle, from_end, size)) return error;
  uint32_t start = 0;
  return dos::seek_file(handle, from_start, start);
}

// What is at the target now: a device, or the bytes and attributes of a
// file that the copy will replace, or a directory (0 for none).
struct Target {
  bool device = false;
  uint32_t size = 0;
  uint16_t attributes = 0;
};

Target existing_target(const char* path) {
  Target target;
  uint16_t handle;
  if (dos::open_file(path, read_only, handle) == 0) {
    target.device = is_device(handle);
    if (!target.device) file_size(handle, target.size);
    dos::close_file(handle);
  }
  if (!target.device && dos::file_attributes(path, target.attributes) != 0) target.attributes = 0;
  return target;
}

// DOS refuses to replace a read-only file (functions 3Ch and 41h), and a
// directory's name holds no file. Both are refused before anything is
// written: DOSBox would replace the first and add a second entry of the
// same name beside the second.
bool may_replace(const FileCopy& copy, const Target& replaced) {
  if ((replaced.attributes & dos::attribute_directory) != 0) {
    say("File creation error", copy.target);
    return false;
  }
  if ((replaced.attributes & dos::attribute_read_only) != 0) {
    say("Access denied", copy.target);
    return false;
  }
  return true;
}

uint32_t clusters(uint32_t bytes, uint32_t cluster_bytes) {
  return (bytes + cluster_bytes - 1) / cluster_bytes;
}

// The copy takes the clusters of the file it replaces and free ones.
bool room_for(const FileCopy& copy, uint32_t size, const Target& replaced) {
  dos::DiskSpace space;
  if (const uint16_t error = dos::disk_space(copy.target_drive, space)) {
    say_error(error, copy.target);
    return false;
  }
  if (space.cluster_bytes == 0) space.cluster_bytes = 1;
  const uint32_t available = space.free_clusters + clusters(replaced.size, space.cluster_bytes);
  if (clusters(size, space.cluster_bytes) <= available) return true;
  say("Insufficient disk space");
  return false;
}

// Source to target, buffer by buffer; `size` bytes are expected.
bool transfer(const FileCopy& copy, uint16_t source, uint16_t target, uint32_t size,
              const dos::CopyBuffer& buffer) {
  uint32_t total = 0;
  for (;;) {
    uint32_t got = 0;
    if (const uint16_t error = dos::read_into(source, buffer.segment, buffer.bytes(), got)) {
      say_error(error, copy.source);
      return false;
    }
    if (got == 0) break;
    total += got;
    uint32_t put = 0;
    if (const uint16_t error = dos::write_from(target, buffer.segment, got, put)) {
      say_error(error, copy.target);
      return false;
    }
    if (put < got) {
      say("Insufficient disk space");
      return false;
    }
    if (got < buffer.bytes()) break;
  }
  // A file that ends before its size (a broken cluster chain) was not read whole.
  if (total != size) {
    say_error(read_fault, copy.source);
    return false;
  }
  return true;
}

bool verify(const FileCopy& copy, uint16_t source, const dos::CopyBuffer& buffer) {
  uint32_t start = 0;
  uint16_t written;
  uint16_t error = dos::seek_file(source, from_start, start);
  if (error == 0) error = dos::open_file(copy.target, read_only, written);
  if (error == 0) {
    error = compare_files(source, written, buffer);
    dos::close_file(written);
  }
  if (error == contents_differ)
    say("Verify error", copy.target);
  else if (error != 0)
    say_error(error, copy.target);
  return error == 0;
}

// Creates the target and fills it; a file that did not come out whole and
// the same as its source (when verified) is deleted again.
bool write_target(const FileCopy& copy, uint16_t source, uint32_t size, const Target& replaced,
                  const dos::CopyBuffer& buffer) {
  // The file replaced goes first, so that its clusters are free for the
  // copy: DOSBox's create over a file keeps them taken.
  if (replaced.size > 0) dos::delete_file(copy.target);
  uint16_t target;
  if (dos::create_file(copy.target, target) != 0) {
    say("File creation error", copy.target);
    return false;
  }
  bool copied = transfer(copy, source, target, size, buffer);
  uint16_t time, date;
  if (copied && dos::file_time(source, time, date) == 0) dos::set_file_time(target, time, date);
  // Closing writes what DOS still holds: it can fail too.
  if (const uint16_t error = dos::close_file(target); error != 0 && copied) {
    say_error(error, copy.target);
    copied = false;
  }
  if (replaced.device) return copied;
  if (copied && copy.verify) copied = verify(copy, source, buffer);
  if (!copied) dos::delete_file(copy.target);
  return copied;
}

}  // namespace

bool copy_file(const FileCopy& copy, const dos::CopyBuffer& buffer) {
  uint16_t source;
  if (const uint16_t error = dos::open_file(copy.source, read_only, source)) {
    say_error(error, copy.source);
    return false;
  }
  bool copied = false;
  uint32_t size = 0;
  const Target replaced = existing_target(copy.target);
  if (const uint16_t error = file_size(source, size))
    say_error(error, copy.source);
  else if (replaced.device || (may_replace(copy, replaced) && room_for(copy, size, replaced)))
    copied = write_target(copy, source, size, replaced, buffer);
  dos::close_file(source);
  return copied;
}

uint16_t compare_files(uint16_t first, uint16_t second, const dos::CopyBuffer& buffer) {
  const uint16_t half_paragraphs = buffer.paragraphs / 2;
  const uint32_t half_bytes = static_cast<uint32_t>(half_paragraphs) * 16;
  const uint16_t second_segment = static_cast<uint16_t>(buffer.segment + half_paragraphs);
  for (;;) {
    uint32_t first_got = 0;
    uint32_t second_got = 0;
    if (const uint16_t error = dos::read_into(first, buffer.segment, half_bytes, first_got))
      return error;
    if (const uint16_t error = dos::read_into(second, second_segment, half_bytes, second_got))
      return error;
    if (first_got != second_got || !dos::same_bytes(buffer.segment, second_segment, first_got))
      return contents_differ;
    if (first_got < half_bytes) return 0;
  }
}

}  // namespace vorkacmd
