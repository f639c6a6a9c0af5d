/*
 * Runs host code in place of DOS programs. Bindings are keyed by drive number and resolved path,
 * so different spellings of one file reach the same program. Starting one resolves the name,
 * checks the file on its medium and only then looks up the binding; the command runner tries such
 * starts at several places in turn.
 */
#include "platform/host/hosted_dos/dos_programs.h"

#include "platform/error_numbers.h"
#include "platform/host/hosted_dos/dos_errors.h"
#include "platform/interpreter.h"

namespace host {

namespace {

constexpr size_t environment_limit_bytes = 32767;

}  // namespace

// A name that does not resolve binds nothing; binding the same path again replaces the program.
void DosPrograms::install(const std::string& file, DosProgram program) {
  ResolvedPath resolved;
  if (dos_.resolve(file, &resolved) == dos_error::none)
    programs_[{resolved.drive, resolved.path}] = std::move(program);
}

int32_t DosPrograms::execute(std::string_view file, const std::string& tail, int16_t* error) {
  ResolvedPath resolved;
  // An empty path is the drive's root, which is no program.
  if (dos_.resolve(file, &resolved) != dos_error::none || resolved.device != Device::none ||
      resolved.wildcard || resolved.path.empty()) {
    *error = ENOENT;
    return -1;
  }
  // Function 43h: the file must exist before function 4Bh tries it.
  DirEntry entry;
  const FsError found = dos_.on_medium(
      resolved.drive, false, [&](Volume& volume) { return volume.stat(resolved.path, &entry); });
  if (found != FsError::none) {
    *error = dos_error::to_error_number(dos_error::from_fs_error(found));
    return -1;
  }
  if (entry.is_directory) {
    *error = EACCES;
    return -1;
  }
  const auto program = programs_.find({resolved.drive, resolved.path});
  // The file exists but has no code bound to it. Unlike ENOENT, this error ends the search in
  // run_command.
  if (program == programs_.end()) {
    *error = ENOEXEC;
    return -1;
  }
  // Being unsigned 16-bit, the return code cannot be mistaken for -1: termination 2 with exit code
  // 3 gives 0x0203, 515.
  return program->second(tail).return_code();
}

int16_t DosPrograms::run_command(std::string_view command, int16_t* error) {
  if (command.size() > static_cast<size_t>(command_text_limit)) {
    *error = E2BIG;
    return -1;
  }
  if (environment_.block_bytes() > environment_limit_bytes) {
    *error = E2BIG;
    return -1;
  }
  const std::string tail = " /c " + std::string(command);

  if (const std::optional<std::string> comspec = environment_.get("COMSPEC")) {
    const int32_t result = execute(*comspec, tail, error);
    if (result >= 0) return static_cast<int16_t>(result);
    // A COMSPEC file that is missing or denied leads on to the search for command.com; other
    // errors are final.
    if (*error != ENOENT && *error != EACCES) return -1;
  }
  int32_t result = execute("command.com", tail, error);
  // From here on only ENOENT moves the search along.
  if (result >= 0 || *error != ENOENT) return static_cast<int16_t>(result);
  const std::string path = environment_.get("PATH").value_or("");
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(';', start);
    // The last entry has no semicolon; start then passes the end of the string and the loop stops.
    if (end == std::string::npos) end = path.size();
    std::string directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
    result = execute(directory + "command.com", tail, error);
    if (result >= 0 || *error != ENOENT) return static_cast<int16_t>(result);
  }
  // Here *error still holds the ENOENT of the last start tried.
  return -1;
}

}  // namespace host
