#pragma once
// The page's home for the machine (page_home.cpp).
#include "platform/host/machine/home.h"

host::MachineHome page_home();
