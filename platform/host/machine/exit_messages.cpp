#include "platform/host/machine/exit_messages.h"

namespace host {

void ExitMessages::write(std::FILE* to) {
  for (const std::string& line : lines_) std::fprintf(to, "vorka-builder: %s\n", line.c_str());
  std::fflush(to);
  lines_.clear();
}

}  // namespace host
