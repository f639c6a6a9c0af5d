// Port input and output on the hosted PC.
#include "platform/speaker.h"

#include "platform/host/host_call.h"
#include "platform/host/machine.h"

uint8_t read_port(uint16_t port) {
  const host::HostCall call;
  return host::current_machine().ports().read(port);
}

void write_port(uint16_t port, uint16_t value) {
  const host::HostCall call;
  host::current_machine().ports().write(port, static_cast<uint8_t>(value & 0xFF));
}
