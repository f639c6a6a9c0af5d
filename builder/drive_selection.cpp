// The drive questions, asked inside the Drive Locations window until they
// get a usable answer.
#include "builder/drive_selection.h"

#include "builder/build_run.h"
#include "builder/whole_key.h"
#include "platform/diskette.h"
#include "platform/drives.h"
#include "platform/keyboard.h"

namespace {

const char* const source_directory = "\\WORKSHOP\\VORKA";

// Waits for a key because the caller's loop clears the window next, which would wipe the message
// unread.
void show_failure(const char* message, const char* prompt) {
  write_text(message);
  write_text(prompt);
  read_key();
}

}  // namespace

// 'd' is folded to 'D' (68) and gives 4. Nothing is range-checked here: '1' (49) gives -15.
int16_t drive_number_from_key(int16_t key) {
  if (key >= 'a' && key <= 'z') key = static_cast<int16_t>(key - 'a' + 'A');
  return static_cast<int16_t>(key - 64);
}

void select_source(BuildState* state) {
  int16_t result = 1;
  while (result != 0) {
    clear_text_window();
    write_text("Drive Letter for Ostrel's SDK CD: ");
    state->source_drive = static_cast<int8_t>(drive_number_from_key(read_key_echo()));
    result = select_drive(state->source_drive);
    if (result != 0) {
      show_failure("\nSorry, Drive can't be found\n", "\nPress key to continue");
      continue;
    }
    // Must follow select_drive: the path has no drive letter, so it applies to the current drive.
    // The directory then stays current there for the COPY commands, whose source names are
    // relative to it.
    result = change_directory(source_directory);
    if (result != 0)
      show_failure("\nSorry, VORKA Directory can't be found\n", "\nPress key to continue");
  }
}

void select_target(BuildState* state) {
  int16_t result = 1;
  while (result != 0) {
    clear_text_window();
    write_text("\nEnter Drive Letter to copy files to: ");
    state->target_drive = drive_number_from_key(read_key_echo());
    write_text("\nPlace an empty formated diskette\nlabeled VORKA1 into drive\n");
    write_text("\nPress any Key when ready");
    read_whole_key();
    result = diskette_ready(state->target_drive);
    if (result != 0) show_failure("\nSorry, drive is not ready", "\nPress any key to continue");
  }
}

// Returns 0 when sectors 2 to 9 of track 1 verify. The BIOS counts drives from 0, so A: (1)
// becomes 0. The first verify's result is dropped because a drive can report an error just after a
// diskette change; the reset clears it and the second verify decides. The status is the high byte,
// so 0x0600 (diskette changed) gives 1.
int16_t diskette_ready(int16_t drive) {
  DiskRequest request{};
  request.drive = static_cast<uint16_t>(drive - 1);
  request.head = 0;
  request.track = 1;
  request.sector = 2;
  request.count = 8;
  bios_disk(disk_reset, &request);
  bios_disk(disk_verify, &request);
  bios_disk(disk_reset, &request);
  const uint16_t result = bios_disk(disk_verify, &request);
  return (result >> 8) == disk_ok ? 0 : 1;
}
