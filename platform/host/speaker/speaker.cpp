// Port input and output on the hosted PC.
#include "platform/speaker.h"

#include "platform/host/machine/host_call.h"
#include "platform/host/machine/machine.h"

uint8_t read_port(uint16_t port) {
  // Lives until the function returns, so it spans both the port access and its trace record.
  const host::HostCall call;
  host::Machine& machine = host::current_machine();
  const uint8_t value = machine.ports().read(port);
  // Recorded after the access, as the value is known only then.
  machine.record({host::TraceEvent::Kind::port_read, port, value});
  return value;
}

void write_port(uint16_t port, uint16_t value) {
  const host::HostCall call;
  host::Machine& machine = host::current_machine();
  const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  // Records the byte the port receives: 1234h is traced as 34h.
  machine.record({host::TraceEvent::Kind::port_write, port, byte});
  machine.ports().write(port, byte);
}
