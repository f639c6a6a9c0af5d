#pragma once
// What a home of the hosted PC (the terminal, the web page) gives the core:
// the few interfaces through which the machine meets the world around it.
#include <string_view>

namespace host {

// Where bytes leaving the machine go: the report on standard error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace host
