#pragma once
// The machine the page shows; nullptr until the page has given it media.
#include "platform/host/machine/machine.h"

host::Machine* page_machine();
