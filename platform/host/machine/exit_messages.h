#pragma once
// Lines for the hosted PC's standard error that must outlive the screen. They
// are kept while the machine runs and written once the terminal has been
// given back, so the full-screen display never covers them and they stay in
// the terminal after the run.
#include <string>
#include <string_view>
#include <vector>

namespace host {

class ExitMessages {
 public:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// `text` safe to show in a terminal: control characters (C0, DEL, C1), which
// a file name may hold, as "\x1b"; the rest, UTF-8 or not, as it is.
std::string printable(std::string_view text);

// The lines as written to standard error: each after "vorka-builder: ", printable.
std::string exit_text(const std::vector<std::string>& lines);

}  // namespace host
