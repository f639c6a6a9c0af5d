#include "platform/host/machine/exit_messages.h"

namespace host {

void ExitMessages::write(ByteSink& to) {
  std::string text;
  for (const std::string& line : lines_) text += "vorka-builder: " + line + "\n";
  to.write(text);
  lines_.clear();
}

}  // namespace host
