// The page as the machine's terminal: it draws video memory itself, so the
// renderer's bytes are dropped and any description does; the default one,
// 24-bit colour and UTF-8, asks for no terminfo.
#include "platform/host/video/terminal_capabilities.h"

namespace host {

TerminalEnvironment current_terminal_environment() { return {"page", "truecolor", true}; }

std::optional<TerminalCapabilities> describe_terminal(const TerminalEnvironment&, std::string*) {
  return TerminalCapabilities{};
}

}  // namespace host
