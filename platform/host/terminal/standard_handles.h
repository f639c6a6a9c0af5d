#pragma once
// Descriptors 0 to 2 are standard input, output and error whatever they were
// opened on. A process started with one of them closed would hand that number
// to the next file it opens, and a medium opened there would take the keys
// meant for standard input, or the messages meant for standard output and
// error, at offset 0, over its boot sector.
namespace host {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. False when
// that cannot be done.
bool open_closed_standard_handles();

// `fd` when it is above 2 (or negative); otherwise a duplicate of it above 2,
// close-on-exec, the low one closed (-1 when no duplicate can be made).
int above_standard_handles(int fd);

}  // namespace host
