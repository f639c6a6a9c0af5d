/*
 * Attaches an image with losetup and keeps the device name it prints, without the newline; when
 * that fails the path stays empty and the destructor detaches nothing.
 */
#include "support/loop_device.h"

#include "support/run_command.h"

namespace test_support {

LoopDevice::LoopDevice(const std::string& image, bool read_only) {
  const CommandResult attached = run_command(std::string("losetup ") + (read_only ? "-r " : "") +
                                             "-f --show " + shell_quote(image) + " 2>/dev/null");
  if (attached.exit_status == 0) path_ = attached.output.substr(0, attached.output.find('\n'));
}

LoopDevice::~LoopDevice() {
  if (attached()) run_command("losetup -d " + shell_quote(path_));
}

}  // namespace test_support
