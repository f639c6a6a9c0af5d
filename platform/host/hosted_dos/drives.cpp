// The DOS drive and directory services on the hosted PC.
#include "platform/drives.h"

#include "platform/host/hosted_dos/dos_errors.h"
#include "platform/host/machine/host_call.h"
#include "platform/host/machine/machine.h"

namespace {

// Turns a DOS code into 0 or -1; error_number is left alone on success.
int16_t result_of(uint16_t dos_code) {
  if (dos_code == host::dos_error::none) return 0;
  error_number = host::dos_error::to_error_number(dos_code);
  return -1;
}

}  // namespace

int16_t select_drive(int16_t drive) {
  const host::HostCall call;
  host::Dos& dos = host::current_machine().dos();
  dos.select_drive(drive);
  // A number that names no drive leaves the old one current, so the comparison tells whether the
  // selection worked.
  return dos.current_drive() == drive ? 0 : -1;
}

int16_t current_drive() {
  const host::HostCall call;
  return static_cast<int16_t>(host::current_machine().dos().current_drive());
}

int16_t change_directory(const char* path) {
  const host::HostCall call;
  return result_of(host::current_machine().dos().change_directory(path));
}

int16_t make_directory(const char* path) {
  const host::HostCall call;
  return result_of(host::current_machine().dos().make_directory(path));
}

char* current_directory(char* buffer, int16_t limit) {
  const host::HostCall call;
  host::Dos& dos = host::current_machine().dos();
  std::string path;
  // Drive 0 asks for the current one. Whatever DOS code comes back, the caller sees EACCES.
  if (dos.current_directory(0, &path) != host::dos_error::none) {
    error_number = EACCES;
    return nullptr;
  }
  // Drive 3 in WORKSHOP\VORKA gives C:\WORKSHOP\VORKA, 17 characters, which needs a limit of at
  // least 18.
  const std::string text =
      std::string(1, static_cast<char>('A' + dos.current_drive() - 1)) + ":\\" + path;
  // Negative limits are caught before the cast would make them huge. The buffer stays untouched on
  // failure.
  if (limit < 0 || text.size() + 1 > static_cast<size_t>(limit)) {
    error_number = ERANGE;
    return nullptr;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = '\0';
  return buffer;
}
