#include "platform/host/terminal/descriptor_sink.h"

#include <unistd.h>

#include <cerrno>

namespace host {

void DescriptorSink::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

}  // namespace host
