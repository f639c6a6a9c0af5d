#pragma once
// The terminal home's standard error as a byte sink: the report after the run.
#include "platform/host/machine/home.h"

namespace host {

// Writes each call's bytes to standard error at once.
ByteSink& standard_error();

}  // namespace host
