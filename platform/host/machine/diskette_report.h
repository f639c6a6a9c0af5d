#pragma once
// The report written after the terminal is given back: what each diskette
// holds, and where a change of diskettes seems to have been missed, so the
// user knows which diskette to make again.
#include <string>
#include <vector>

#include "platform/host/media/floppy_drive.h"

namespace host {

// "A: VORKA1.img: 61 files, 1311232 bytes, 146432 bytes free", with
// ", never inserted" or ", never written" where so, and what a failed write
// left: "; a write to it failed: make it again", or, where the failed
// changes could not be taken back, "damaged: ..." and the files it may hold
// damaged instead of figures.
std::string diskette_line(char letter, const DisketteRecord& diskette);

// "A: VORKA1.img: 77 files, 331,088 bytes": a diskette as a disk was just
// finished on it.
std::string finished_diskette_line(char letter, const DisketteRecord& diskette);

// --dry-run: "dry run: A: VORKA1.img: \FILES01.DAT, 12,345 bytes" for each
// file the diskette would hold.
std::vector<std::string> dry_run_lines(char letter, const DisketteRecord& diskette);

// --verify: what each medium of a drive holds against its disk; `*differs`
// set when any does not hold exactly its one disk.
std::vector<std::string> verify_lines(char letter, const std::vector<MediumCheck>& checks,
                                      bool* differs);

// A line for each notice ("D: holds no ..."), then one for every diskette of
// each diskette drive in `drives` ('A' or 'B' and the drive), then a warning
// for each diskette that holds the writes of more than one disk or was skipped.
std::vector<std::string> diskette_report(
    const std::vector<std::string>& notices,
    const std::vector<std::pair<char, std::vector<DisketteRecord>>>& drives);

}  // namespace host
