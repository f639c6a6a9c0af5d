// The disk BIOS on the hosted PC.
#include "platform/diskette.h"

#include "platform/host/machine/host_call.h"
#include "platform/host/machine/machine.h"

uint16_t bios_disk(uint16_t service, DiskRequest* request) {
  const host::HostCall call;
  return host::current_machine().bios_disk(service, *request);
}
