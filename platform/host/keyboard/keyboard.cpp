// DOS console input on the hosted PC.
#include "platform/keyboard.h"

#include "platform/host/machine/host_call.h"
#include "platform/host/machine/machine.h"

int16_t read_key() {
  const host::HostCall call;
  return host::current_machine().read_key(false);
}

int16_t read_key_echo() {
  const host::HostCall call;
  return host::current_machine().read_key(true);
}
