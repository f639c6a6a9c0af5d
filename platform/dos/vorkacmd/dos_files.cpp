/*
 * Loads registers for INT 21h calls, runs them through dos_function and hands back 0 or a DOS
 * error code, with results stored through references. path_call and handle_call hold the register
 * set-up shared by calls on a path and calls on an open handle. The search pair also points the
 * disk transfer area at the caller's record, because DOS keeps the state of a search there.
 */
#include "platform/dos/vorkacmd/dos_files.h"

#include "platform/dos/dos_call.h"

namespace dos {

namespace {

// AH the function, DS:DX the path; AX on success.
uint16_t path_call(uint16_t ax, uint16_t cx, const char* path, uint16_t& result) {
  Registers r;
  r.ax = ax;
  r.cx = cx;
  r.dx = offset_of(path);
  if (dos_function(r)) return r.ax;
  result = r.ax;
  return 0;
}

uint16_t handle_call(uint16_t ax, uint16_t handle, Registers& r) {
  r.ax = ax;
  r.bx = handle;
  return dos_function(r) ? r.ax : 0;
}

}  // namespace

uint16_t open_file(const char* path, uint8_t mode, uint16_t& handle) {
  return path_call(static_cast<uint16_t>(0x3D00 | mode), 0, path, handle);
}

uint16_t create_file(const char* path, uint16_t& handle) {
  return path_call(0x3C00, 0, path, handle);
}

uint16_t close_file(uint16_t handle) {
  Registers r;
  return handle_call(0x3E00, handle, r);
}

uint16_t delete_file(const char* path) {
  uint16_t ignored;
  return path_call(0x4100, 0, path, ignored);
}

// position goes in as CX:DX and comes back as DX:AX, so 0x00012345 is sent as CX 1 and DX 0x2345.
// A failed seek leaves it unchanged.
uint16_t seek_file(uint16_t handle, uint8_t origin, uint32_t& position) {
  Registers r;
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position);
  if (const uint16_t error = handle_call(static_cast<uint16_t>(0x4200 | origin), handle, r))
    return error;
  position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return 0;
}

uint16_t write_file(uint16_t handle, const void* bytes, uint16_t count) {
  Registers r;
  r.cx = count;
  r.dx = offset_of(bytes);
  return handle_call(0x4000, handle, r);
}

uint16_t file_attributes(const char* path, uint16_t& attributes) {
  Registers r;
  r.ax = 0x4300;
  r.dx = offset_of(path);
  if (dos_function(r)) return r.ax;
  attributes = r.cx;
  return 0;
}

uint16_t file_time(uint16_t handle, uint16_t& time, uint16_t& date) {
  Registers r;
  if (const uint16_t error = handle_call(0x5700, handle, r)) return error;
  time = r.cx;
  date = r.dx;
  return 0;
}

uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
  Registers r;
  r.cx = time;
  r.dx = date;
  return handle_call(0x5701, handle, r);
}

uint16_t find_first(const char* pattern, FoundFile& found) {
  Registers r;
  r.ax = 0x1A00;
  r.dx = offset_of(&found);
  dos_function(r);
  uint16_t ignored;
  return path_call(0x4E00, 0, pattern, ignored);
}

// Pass the record that find_first filled: DOS reads where to go on from its reserved bytes, so
// they must be unchanged.
uint16_t find_next(FoundFile& found) {
  Registers r;
  r.ax = 0x1A00;
  r.dx = offset_of(&found);
  dos_function(r);
  r = Registers{};
  r.ax = 0x4F00;
  return dos_function(r) ? r.ax : 0;
}

uint16_t disk_space(uint8_t drive, DiskSpace& space) {
  Registers r;
  r.ax = 0x3600;
  r.dx = drive;
  dos_function(r);
  // This call reports an unknown drive by AX, not by the carry flag.
  if (r.ax == 0xFFFF) return error_invalid_drive;
  // Sectors per cluster times bytes per sector, widened first: 128 times 512 is 65536, which 16
  // bits cannot hold.
  space.cluster_bytes = static_cast<uint32_t>(r.ax) * r.cx;
  space.free_clusters = r.bx;
  return 0;
}

}  // namespace dos
