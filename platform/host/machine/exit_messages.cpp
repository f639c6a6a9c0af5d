#include "platform/host/machine/exit_messages.h"

namespace host {

std::string exit_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "vorka-builder: " + line + "\n";
  return text;
}

}  // namespace host
