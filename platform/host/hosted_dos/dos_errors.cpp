/*
 * Failures are translated in two steps, from file-system error to DOS code to C error number. Both
 * steps merge several causes, so the first failure cannot be recovered from the last number.
 */
#include "platform/host/hosted_dos/dos_errors.h"

#include "platform/error_numbers.h"

namespace host::dos_error {

uint16_t from_fs_error(FsError error) {
  switch (error) {
    case FsError::none: return none;
    case FsError::not_found: return file_not_found;
    case FsError::path_not_found:
    case FsError::not_directory: return path_not_found;
    // A name that exists and a full disk both become code 5, and so EACCES in the second step.
    case FsError::exists:
    case FsError::is_directory:
    case FsError::access_denied:
    case FsError::disk_full:
    case FsError::directory_full: return access_denied;
    // Medium failures share 0x53, which to_error_number answers with -1.
    case FsError::write_protected:
    case FsError::not_ready:
    case FsError::sector_not_found:
    case FsError::read_fault:
    case FsError::write_fault:
    case FsError::corrupt:
    case FsError::medium_changed: return failed_critical;
  }
  return failed_critical;
}

int16_t to_error_number(uint16_t code) {
  switch (code) {
    case invalid_function: return EINVAL;
    case file_not_found:
    case path_not_found: return ENOENT;
    case too_many_open_files: return EMFILE;
    case access_denied: return EACCES;
    case invalid_handle: return EBADF;
    case insufficient_memory: return ENOMEM;
    case bad_environment: return E2BIG;
    case bad_format: return ENOEXEC;
    case invalid_data: return EINVAL;
    case not_same_device: return EXDEV;
    // Code 0 lands here too, so callers must test for success first, as result_of does.
    default: return -1;
  }
}

}  // namespace host::dos_error
