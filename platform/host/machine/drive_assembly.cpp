/*
 * Turns the drive options into drives, adds them to `dos` under their numbers and selects the
 * current one. CDs and hard disks are handled before diskettes, and the first drive that cannot be
 * made ends the work with its message in `*error`. A misgiven CD folder is held back until every
 * option has been tried. On failure `dos` keeps the drives added so far.
 */
#include "platform/host/machine/drive_assembly.h"

#include <algorithm>

#include "platform/host/machine/cd_notice.h"
#include "platform/host/machine/media_overlaps.h"
#include "platform/host/media/builtin_volume.h"
#include "platform/host/media/floppy_drive.h"
#include "platform/host/media/host_files.h"
#include "platform/host/media/host_path_name.h"
#include "platform/host/media/medium_factory.h"

namespace host {

namespace {

// Verify wins when both options are set.
MediaUse media_use(const MachineOptions& options) {
  if (options.verify) return MediaUse::verify;
  return options.dry_run ? MediaUse::dry_run : MediaUse::write;
}

}  // namespace

bool assemble_drives(const MachineOptions& options, int disks, Dos& dos, DriveNotes* notes,
                     std::string* error) {
  // 0 can stand for "none", as drive numbers start at 1 for A.
  int first_hard_disk = 0;
  std::string misgiven_cd;  // a CD folder given near the one that holds the SDK
  std::vector<DriveOption> in_order = options.drives;
  // Moves diskette drives to the end and keeps the order within both groups: A (diskette), D (CD),
  // C (hard disk) becomes D, C, A. A bad CD or hard disk thus stops the start before any diskette
  // is opened.
  std::stable_partition(in_order.begin(), in_order.end(), [](const DriveOption& option) {
    return option.kind != DriveOptionKind::floppy;
  });
  for (const DriveOption& option : in_order) {
    const int number = option.letter - 'A' + 1;
    const std::string letter(1, option.letter);
    std::string message;
    std::unique_ptr<Drive> drive;
    OpenedMedium medium;
    switch (option.kind) {
      case DriveOptionKind::cdrom: {
        // Leaving the switch without a drive leads to the common error exit below it, which
        // reports `message`.
        if (!open_medium({MediumRole::cd, option.value}, &medium, &message)) break;
        for (const std::string& line : medium.left_out)
          notes->left_out.push_back(letter + ": " + host_path_in(option.value, line));
        // Must come before the volume is moved into the drive.
        const std::string notice = cd_notice(*medium.volume);
        // Refused once the other drives are set up, which may have more to say.
        if (const std::string better = notice.empty() ? "" : cd_folder_to_give(option.value);
            !better.empty() && misgiven_cd.empty())
          misgiven_cd =
              drive_option_text(option) + ": " + notice + "; give --cdrom " + letter + "=" + better;
        if (!notice.empty()) notes->cd_notices.push_back(letter + ": " + notice);
        drive =
            std::make_unique<Drive>(DriveKind::cdrom, std::move(medium.volume),
                                    notice.empty() ? "CD " + host_path_name(option.value) : notice);
        break;
      }
      case DriveOptionKind::floppy: {
        // An overlap found here keeps the diskettes from being opened at all.
        message = diskette_overlap(options, option);
        if (!message.empty()) break;
        std::unique_ptr<FloppyDrive> floppy = FloppyDrive::open(
            option.media, DriveSetup{!options.changer_manual, disks, media_use(options)}, &message);
        if (floppy) drive = std::make_unique<Drive>(std::move(floppy));
        break;
      }
      case DriveOptionKind::hard_disk:
        // The first hard disk in the order of the options, not the one with the lowest letter.
        if (first_hard_disk == 0) first_hard_disk = number;
        if (open_medium({MediumRole::hard_disk, option.value}, &medium, &message))
          drive = std::make_unique<Drive>(DriveKind::hard_disk, std::move(medium.volume),
                                          host_path_name(option.value));
        break;
    }
    if (!drive) {
      *error = drive_option_text(option) + ": " + message;
      return false;
    }
    dos.add_drive(number, std::move(drive));
  }
  // Only the first misgiven folder is kept, and an error from another drive takes its place.
  if (!misgiven_cd.empty()) {
    *error = misgiven_cd;
    return false;
  }
  dos.add_drive(builtin_drive,
                std::make_unique<Drive>(DriveKind::builtin, make_builtin_volume(), "built-in"));
  // Without a hard disk the built-in drive, added just before, becomes the current one.
  dos.select_drive(first_hard_disk != 0 ? first_hard_disk : builtin_drive);
  return true;
}

}  // namespace host
