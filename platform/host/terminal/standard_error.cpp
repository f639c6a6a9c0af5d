/*
 * Keeps one process-wide sink, built on first use, that writes through stdio's stderr and flushes
 * after each call.
 */
#include "platform/host/terminal/standard_error.h"

#include <cstdio>

namespace host {

namespace {

class StandardError : public ByteSink {
 public:
  void write(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

ByteSink& standard_error() {
  static StandardError sink;
  return sink;
}

}  // namespace host
