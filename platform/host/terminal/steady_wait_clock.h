#pragma once
// The terminal home's real time: the steady clock, and a plain sleep on it.
#include "platform/host/machine/home.h"

namespace host {

WaitClock& steady_wait_clock();

}  // namespace host
