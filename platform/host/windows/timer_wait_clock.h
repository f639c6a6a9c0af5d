#pragma once
// The Windows home's real time: the performance counter, and waits on a
// high-resolution waitable timer (a plain Sleep rounds up to the scheduler's
// 15.6 ms tick, too coarse for a frame every 16 ms).
#include "platform/host/machine/home.h"

namespace host {

WaitClock& timer_wait_clock();

}  // namespace host
