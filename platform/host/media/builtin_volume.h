#pragma once
// Drive Z:, the hosted PC's own read-only drive. It holds COMMAND.COM, whose
// start runs the built-in command interpreter.
#include <memory>

#include "platform/host/media/volume.h"

namespace host {

std::unique_ptr<Volume> make_builtin_volume();

}  // namespace host
