// The disk BIOS on the real PC: INT 13h.
#include "platform/diskette.h"

#include "platform/dos/dos_call.h"

uint16_t bios_disk(uint16_t service, DiskRequest* request) {
  dos::Registers r;
  r.ax = static_cast<uint16_t>(service << 8);
  r.dx = request->drive & 0xFF;
  if (service >= disk_read) {
    r.ax = static_cast<uint16_t>(r.ax | (request->count & 0xFF));
    // CH the low 8 bits of the cylinder, CL bits 6-7 its top two and bits 0-5 the sector.
    r.cx = static_cast<uint16_t>((request->track & 0xFF) << 8 | (request->track >> 2 & 0xC0) |
                                 (request->sector & 0x3F));
    r.dx = static_cast<uint16_t>(r.dx | (request->head & 0xFF) << 8);
    r.bx = dos::offset_of(request->buffer);  // ES:BX, ES = DS
  }
  // Some BIOSes report a failure by the carry flag alone and leave AH as it
  // was (DOSBox, for a unit without a diskette): never report success then.
  if (dos::interrupt<0x13>(r) && (r.ax >> 8) == disk_ok)
    r.ax = static_cast<uint16_t>(disk_timeout << 8 | (r.ax & 0xFF));
  return r.ax;
}
