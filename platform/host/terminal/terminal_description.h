#pragma once
// What the terminal the home draws on can show, as its terminfo entry and
// the environment describe it.
#include <optional>
#include <string>

#include "platform/host/vt/terminal_capabilities.h"

namespace host {

// What chooses the capabilities besides the terminfo entry.
struct TerminalEnvironment {
  std::string term;       // TERM
  std::string colorterm;  // COLORTERM
  bool utf8_locale = true;
  bool no_color = false;  // NO_COLOR set and not empty: no colour sequences
};

// TERM, COLORTERM and NO_COLOR from the environment; the locale's character
// set as setlocale(LC_CTYPE, "") makes it, the C locale put back after.
TerminalEnvironment current_terminal_environment();

// The capabilities of the terminal `environment` names, from its terminfo
// entry. Empty, with a one-line `*error`, for a terminal the screen cannot be
// drawn on: TERM unset or unknown, or no ANSI cursor addressing.
std::optional<TerminalCapabilities> describe_terminal(const TerminalEnvironment& environment,
                                                      std::string* error);

}  // namespace host
