#pragma once
// INT 13h over the hosted PC's diskette drives: reset (00h), status (01h),
// read (02h) and verify (04h) on units 0 (A:) and 1 (B:), with the status
// codes a real controller gives.
#include <cstdint>

#include "platform/diskette.h"
#include "platform/host/hosted_dos/dos_drives.h"

namespace host {

class DiskBios {
 public:
  explicit DiskBios(Dos& dos) : dos_(dos) {}
  uint16_t call(uint16_t service, DiskRequest& request);

 private:
  uint16_t transfer(FloppyDrive& drive, const DiskRequest& request, bool read);

  Dos& dos_;
  uint8_t last_status_ = 0;
};

}  // namespace host
