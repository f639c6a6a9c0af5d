#include "platform/host/terminal/terminal_description.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

// Last: it defines a macro for every capability name (`lines`, `columns` ...).
#include <term.h>

namespace host {

namespace {

// A string capability without its padding ($<5>): delays that no terminal
// emulator needs. Empty when the entry does not have it.
std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  std::string text;
  for (std::string_view rest = value; !rest.empty();) {
    const size_t padding = rest.find("$<");
    const size_t end = padding == std::string_view::npos ? padding : rest.find('>', padding);
    if (end == std::string_view::npos) {
      text += rest;
      break;
    }
    text += rest.substr(0, padding);
    rest.remove_prefix(end + 1);
  }
  return text;
}

bool has_flag(const char* name) {
  return tigetflag(name) > 0 || tigetnum(name) > 0 || !string_capability(name).empty();
}

// Whether the entry's cursor addressing is the CUP the renderer writes.
bool addresses_like_ansi(const std::string& address) {
  const char* moved = tiparm(address.c_str(), 4, 9);
  return moved != nullptr && std::string_view(moved) == "\x1b[5;10H";
}

// Whether the entry's rep and ech are the REP and ECH the renderer writes.
bool repeats_like_ansi() {
  const std::string repeat = string_capability("rep");
  if (repeat.empty()) return false;
  const char* written = tiparm(repeat.c_str(), 'x', 5);
  return written != nullptr && std::string_view(written) == "x\x1b[4b";
}

bool erases_like_ansi() {
  const std::string erase = string_capability("ech");
  if (erase.empty()) return false;
  const char* written = tiparm(erase.c_str(), 5);
  return written != nullptr && std::string_view(written) == "\x1b[5X";
}

ColourDepth colour_depth(const TerminalEnvironment& environment) {
  if (environment.colorterm == "truecolor" || environment.colorterm == "24bit" || has_flag("RGB"))
    return ColourDepth::direct;
  const int count = tigetnum("colors");
  if (count >= 256) return ColourDepth::palette_256;
  if (count >= 16) return ColourDepth::sixteen;
  if (count >= 8) return ColourDepth::eight;
  return ColourDepth::none;
}

// A terminal that says it takes synchronized output, or that uses DEC
// private modes (CSI ? ... h) in its entry and so ignores one it does not
// know, as the DEC terminals it follows do.
bool takes_synchronized_output() {
  if (!string_capability("Sync").empty()) return true;
  for (int i = 0; strnames[i] != nullptr; ++i)
    if (string_capability(strnames[i]).find("\x1b[?") != std::string::npos) return true;
  return false;
}

}  // namespace

TerminalEnvironment current_terminal_environment() {
  TerminalEnvironment environment;
  if (const char* term = std::getenv("TERM")) environment.term = term;
  if (const char* colorterm = std::getenv("COLORTERM")) environment.colorterm = colorterm;
  const char* no_color = std::getenv("NO_COLOR");
  environment.no_color = no_color != nullptr && *no_color != '\0';
  // Only to read the character set: the machine's own character handling
  // stays in the C locale.
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  environment.utf8_locale = codeset == "UTF-8" || codeset == "utf8";
  std::setlocale(LC_CTYPE, "C");
  return environment;
}

std::optional<TerminalCapabilities> describe_terminal(const TerminalEnvironment& environment,
                                                      std::string* error) {
  if (environment.term.empty()) {
    *error = "TERM is not set: the terminal type is unknown";
    return std::nullopt;
  }
  const std::string named = "TERM=" + environment.term + ": ";
  int status = 0;
  if (setupterm(environment.term.c_str(), STDOUT_FILENO, &status) != 0) {
    *error = named + (status == 0 ? "no such terminal type in terminfo"
                                  : "the terminfo database cannot be read");
    return std::nullopt;
  }
  std::optional<TerminalCapabilities> terminal;
  const std::string address = string_capability("cup");
  if (address.empty()) {
    *error = named + "this terminal cannot move its cursor";
  } else if (!addresses_like_ansi(address)) {
    *error = named + "this terminal does not move its cursor the ANSI way";
  } else {
    terminal.emplace();
    // NO_COLOR: the looks a terminal without colours gets (bold, reverse,
    // blink); the PC itself stays a colour PC.
    terminal->colours = environment.no_color ? ColourDepth::none : colour_depth(environment);
    terminal->utf8 = environment.utf8_locale;
    terminal->synchronized_output = takes_synchronized_output();
    terminal->repeat = repeats_like_ansi();
    terminal->erase_characters = erases_like_ansi();
    terminal->erase_in_background = tigetflag("bce") > 0;
    if (!terminal->utf8) {
      terminal->enter_line_drawing = string_capability("smacs");
      terminal->leave_line_drawing = string_capability("rmacs");
      if (!terminal->enter_line_drawing.empty() && !terminal->leave_line_drawing.empty()) {
        terminal->line_drawing = string_capability("acsc");
        terminal->enable_line_drawing = string_capability("enacs");
      }
    }
  }
  del_curterm(cur_term);
  return terminal;
}

}  // namespace host
