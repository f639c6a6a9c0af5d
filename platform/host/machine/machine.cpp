#include "platform/host/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/error_numbers.h"
#include "platform/host/machine/diskette_report.h"
#include "platform/host/machine/drive_assembly.h"
#include "platform/host/machine/media_overlaps.h"
#include "platform/host/machine/window_text.h"
#include "platform/video_memory.h"

namespace host {

namespace {

Machine* current = nullptr;

// The letter of drive `number`, A: being 1.
char drive_letter(int number) { return static_cast<char>('A' + number - 1); }

// 331088 as "331,088".
std::string with_thousands(uint64_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "written: 12 files, 345,678 bytes", of the diskette in drive `letter`.
std::string written_text(char letter, const WrittenFigures& written) {
  return std::string("written") + (letter == 'A' ? "" : std::string(" to ") + letter + ":") + ": " +
         with_thousands(written.files) + (written.files == 1 ? " file, " : " files, ") +
         with_thousands(written.file_bytes) + " bytes";
}

const char* critical_text(FsError error) {
  switch (error) {
    case FsError::write_protected: return "Write protect error";
    case FsError::not_ready: return "Not ready";
    case FsError::sector_not_found: return "Sector not found";
    case FsError::read_fault: return "Read fault error";
    case FsError::write_fault: return "Write fault error";
    default: return "General failure";
  }
}

}  // namespace

Machine& current_machine() { return *current; }

Machine::Machine(const MachineOptions& options)
    : video_(options.adapter),
      clock_(false),
      ports_(clock_),
      programs_(dos_, environment_),
      disk_bios_(dos_),
      pace_(options.pace),
      quiet_(options.quiet),
      dry_run_(options.dry_run),
      verify_(options.verify) {}

std::unique_ptr<Machine> Machine::open(const MachineOptions& options, std::string* error) {
  if (!check_machine_options(options, error)) return nullptr;
  // A recording over a medium, then the media.
  if (*error = speaker_wav_over_media(options); !error->empty()) return nullptr;
  std::unique_ptr<Machine> machine(new Machine(options));
  const bool opened =
      assemble_drives(options, disks_in_set, machine->dos_, &machine->drive_notes_, error);
  if (opened && options.batch) {
    // Letters no drive has are refused by the program, which ends the run.
    char cd = '?', diskette = '?';
    for (int number = builtin_drive - 1; number >= 1; --number)
      if (Drive* drive = machine->dos_.drive(number)) {
        if (drive->kind() == DriveKind::cdrom) cd = drive_letter(number);
        if (drive->kind() == DriveKind::floppy) diskette = drive_letter(number);
      }
    machine->batch_.emplace(cd, diskette);
  }
  if (!opened) {
    machine->discard();
    return nullptr;
  }
  // What each diskette holds is counted now, before the home takes the
  // terminal: until then Ctrl-C stops a slow diskette's reading, while raw
  // mode makes it a key read only once the program waits.
  machine->report();
  return machine;
}

void Machine::discard() {
  for (int number = 1; number <= 2; ++number)
    if (Drive* drive = dos_.drive(number); drive && drive->floppy())
      drive->floppy()->remove_made_images();
}

void Machine::connect(const MachineHome& home) {
  home_ = home.owner;
  display_ = home.display;
  speaker_ = home.speaker;
  ports_.set_speaker(speaker_);
  report_ = home.report;
  scripted_ = home.scripted;
  keys_ = std::make_unique<KeyInput>(*home.keys);
  // Redirected, standard output carries the program's output even while
  // the screen is drawn on the controlling terminal.
  StandardOutput::Target output = StandardOutput::Target::console;
  if (home.scripted)
    output = StandardOutput::Target::capture;
  else if (home.redirected_output != nullptr)
    output = StandardOutput::Target::file;
  output_ = std::make_unique<StandardOutput>(output, home.redirected_output, video_);
  // Pacing is for a person watching; with nothing drawn it would only wait.
  clock_.set_paced(pace_ && display_->active());
  clock_.set_wait_clock(home.clock);
  interpreter_ = std::make_unique<CommandInterpreter>(
      dos_, *output_,
      [this] {
        // A screen to draw again after a stop shows during a long copy too.
        if (!scripted_) present();
        // The break key ends the program once the command has put its
        // diskette in order; the command only stops.
        break_in_command_ = break_in_command_ || keys_->break_pending();
        return break_in_command_;
      },
      [this](const CommandFailure& failure) { command_failed(failure); });
  dos_.set_critical_error_handler(
      [this](const CriticalError& error) { return critical_error(error); });
  // Each write a command makes shows on the status line at once, so that a
  // slow diskette is seen to fill as it is written.
  dos_.set_write_observer([this](int drive) {
    written_drive_ = drive;
    if (in_command_ && !scripted_) present();
  });
  environment_.set("COMSPEC", "Z:\\COMMAND.COM");
  environment_.set("PATH", "Z:\\");
  programs_.install("Z:\\COMMAND.COM", [interpreter = interpreter_.get()](const std::string& tail) {
    return interpreter->run(tail);
  });
  current = this;
  error_number = 0;
  start_text_screen();
  prepare_signal_report();
}

std::unique_ptr<Machine> Machine::start(const MachineOptions& options, const MachineHome& home,
                                        std::string* error) {
  std::unique_ptr<Machine> machine = open(options, error);
  if (machine) machine->connect(home);
  return machine;
}

Machine::~Machine() {
  if (!ended_ && output_) {
    output_->flush();
    // No prompt any more: a flush that fails is noted in the report.
    for (int number = 1; number <= 2; ++number)
      if (Drive* drive = dos_.drive(number); drive && drive->floppy()) drive->floppy()->flush();
    display_->finish(false);
    write_end_text();
  }
  if (current == this) current = nullptr;
}

void Machine::present() {
  // A screen nobody sees is not worth composing (it is, at every write).
  if (display_->active()) display_->present(video_.frame(status()));
}

StatusLine Machine::status() { return {status_line(), !status_warning().empty(), drives_line()}; }

void Machine::charge_drawing(uint64_t cost_us) {
  if (clock_.charge(cost_us)) {
    clock_.wait_for_real_time();
    present();
    // Paced drawing takes a while; the break key ends it at once too.
    if (!ended_ && keys_->break_pending()) end_process(exit_break);
  }
}

int16_t Machine::read_key(bool echo) {
  // The scan code after a key's 0 is in the buffer already: no wait.
  if (pending_scan_code_) return *std::exchange(pending_scan_code_, std::nullopt);
  // After a failed command the program stops (every disk ends in directory
  // copies, whose failure is the failure stop): its key ends the process,
  // and the changer leaves the diskette be.
  at_failure_stop_ = last_command_failed_;
  written_drive_ = 0;
  // The operator may take the diskette out during the wait.
  dos_.flush_all();
  uint64_t generations[3] = {};
  FloppyDrive* floppies[3] = {};
  for (int number = 1; number <= 2 && !at_failure_stop_; ++number)
    if (Drive* drive = dos_.drive(number); drive && drive->floppy()) {
      floppies[number] = drive->floppy();
      floppies[number]->begin_key_wait();
      generations[number] = drive->generation();
    }
  if (batch_ && !echo) tell_finished_disks();
  KeyEvent key = next_key(echo);
  key_read_ = true;
  for (FloppyDrive* floppy : floppies)
    if (floppy) floppy->end_key_wait(!last_command_failed_);
  // The diskette just written is still in the drive: the key goes to no
  // one (all of it), and the next one writes the next disk on it.
  for (int number = 1; number <= 2; ++number) {
    if (!floppies[number] || !floppies[number]->holds_key()) continue;
    held_key_warning_ =
        std::string(1, drive_letter(number)) +
        ": still holds the diskette just written: change it (a 2nd key writes on it)";
    key = next_key(echo);
    held_key_warning_.clear();
    floppies[number]->end_held_key_wait();
  }
  for (int number = 1; number <= 2; ++number)
    if (floppies[number] && dos_.drive(number)->generation() != generations[number])
      dos_.medium_changed(number);
  prepare_signal_report();
  if (key.character == 0) pending_scan_code_ = key.scan_code;
  return key.character;
}

KeyEvent Machine::next_key(bool echo) {
  // Keys typed while the terminal is too small for the screen wait until it
  // fits again: no question is answered unseen.
  const auto follow_display = [this] {
    present();
    keys_->hold(!display_->fits());
  };
  clock_.catch_up();
  follow_display();
  for (;;) {
    const std::optional<KeyEvent> event = batch_ ? batch_key(echo) : keys_->next(follow_display);
    dos_.check_media_before_next_use();
    if (!event) end_process(exit_keys_ended, "key input ended before the program finished");
    if (event->kind == KeyEvent::Kind::break_key) end_process(exit_break);
    if (event->kind == KeyEvent::Kind::next_medium) {
      next_medium();
      present();
      continue;
    }
    if (echo && event->character != 0)
      console_put(video_, static_cast<char>(event->character), false);
    clock_.resynchronise();
    return *event;
  }
}

KeyEvent Machine::batch_key(bool echo) {
  const std::optional<uint8_t> answer = batch_->answer(echo);
  if (!answer) {
    for (const std::string& line : batch_wait_text_) exit_messages_.add(line);
    end_process(exit_keys_ended, std::string("--batch: the answer ") + batch_->refused() +
                                     " was refused (the program asked again)");
  }
  if (!echo) batch_wait_text_ = window_text(video_);
  return KeyEvent{KeyEvent::Kind::key, *answer, 0};
}

void Machine::tell(const std::string& line) {
  if (report_) report_->write(exit_text({line}));
}

void Machine::tell_finished_disks() {
  if (last_command_failed_) return;
  for (int number = 1; number <= 2; ++number) {
    Drive* drive = dos_.drive(number);
    if (drive == nullptr || drive->floppy() == nullptr || !drive->floppy()->written_since_wait())
      continue;
    const DisketteRecord diskette = drive->floppy()->diskette_in_drive();
    tell("disk " + std::to_string(drive->floppy()->disk()) + " of " + std::to_string(disks_in_set) +
         ": " + finished_diskette_line(drive_letter(number), diskette));
  }
}

uint16_t Machine::bios_disk(uint16_t service, DiskRequest& request) {
  return disk_bios_.call(service, request);
}

int16_t Machine::run_command(const char* command, int16_t* error) {
  in_command_ = true;
  // Unattended on a terminal, a line per command shows the run moving.
  if (batch_ && report_ && report_->is_terminal()) {
    Drive* current = dos_.drive(dos_.current_drive());
    tell((current && current->floppy() ? "disk " + std::to_string(current->floppy()->disk()) +
                                             " of " + std::to_string(disks_in_set) + ": "
                                       : std::string()) +
         command);
  }
  clock_.catch_up();
  present();
  dos_.check_media_before_next_use();
  const int16_t result = programs_.run_command(command, error);
  last_command_failed_ = result != 0;
  if (break_in_command_) end_process(exit_break);
  clock_.resynchronise();
  prepare_signal_report();
  // What the command left on the diskette, counted.
  if (!scripted_) present();
  in_command_ = false;
  return result;
}

void Machine::next_medium() {
  for (int number = 1; number <= 2; ++number) {
    Drive* drive = dos_.drive(number);
    if (drive == nullptr || drive->floppy() == nullptr) continue;
    drive->floppy()->next_medium();
    dos_.medium_changed(number);
    prepare_signal_report();
    return;
  }
}

std::string Machine::drives_line() {
  std::string line;
  for (int number = 1; number < builtin_drive; ++number) {
    Drive* drive = dos_.drive(number);
    if (drive == nullptr) continue;
    if (!line.empty()) line += "  ";
    line += std::string(1, drive_letter(number)) + ": " + drive->description();
  }
  return line;
}

std::string Machine::status_warning() {
  if (!held_key_warning_.empty()) return held_key_warning_;
  for (int number = 1; number <= 2; ++number)
    if (Drive* drive = dos_.drive(number);
        drive && drive->floppy() && !drive->floppy()->warning().empty())
      return std::string(1, drive_letter(number)) + ": " + drive->floppy()->warning();
  const std::vector<std::string>& left_out = drive_notes_.left_out;
  if (key_read_ || left_out.empty()) return "";
  if (left_out.size() == 1) return left_out.front();
  return left_out.front().substr(0, 3) + std::to_string(left_out.size()) +
         " entries of the CD folder are left out; the report names them";
}

std::string Machine::status_line() {
  if (std::string warning = status_warning(); !warning.empty()) return warning;
  const std::string line = drives_line();
  std::string hint;
  for (int number = 1; number < builtin_drive; ++number) {
    Drive* drive = dos_.drive(number);
    if (drive == nullptr || drive->floppy() == nullptr) continue;
    const std::string letter(1, drive_letter(number));
    if (hint.empty()) hint = "Ctrl-F4: next diskette";
    if (const std::string next = drive->floppy()->changer_inserts(); !next.empty())
      hint = "next key inserts " + next + (number == 1 ? "" : " into " + letter + ":");
  }
  if (in_command_ && written_drive_ != 0)
    if (Drive* drive = dos_.drive(written_drive_); drive && drive->floppy())
      hint = written_text(drive_letter(written_drive_), drive->floppy()->written_so_far());
  if (at_failure_stop_) hint = "stopped: a key ends the program";
  return hint.empty() ? line : line + "  | " + hint;
}

std::vector<std::pair<char, std::vector<DisketteRecord>>> Machine::diskette_records(
    bool from_medium) {
  std::vector<std::pair<char, std::vector<DisketteRecord>>> drives;
  for (int number = 1; number <= 2; ++number)
    if (Drive* drive = dos_.drive(number); drive && drive->floppy())
      drives.emplace_back(drive_letter(number), drive->floppy()->diskettes(from_medium));
  return drives;
}

std::vector<std::string> Machine::report(bool from_medium) {
  std::vector<std::string> notices = drive_notes_.cd_notices;
  notices.insert(notices.end(), drive_notes_.left_out.begin(), drive_notes_.left_out.end());
  const auto drives = diskette_records(from_medium);
  std::vector<std::string> lines = diskette_report(notices, drives);
  if (dry_run_) {
    for (const auto& [letter, diskettes] : drives)
      for (const DisketteRecord& diskette : diskettes) {
        const std::vector<std::string> files = dry_run_lines(letter, diskette);
        lines.insert(lines.end(), files.begin(), files.end());
      }
    lines.push_back("dry run: nothing was written to any diskette");
  }
  return lines;
}

std::string Machine::start_text() const {
  std::vector<std::string> lines;
  for (const std::string& line : drive_notes_.left_out) lines.push_back("warning: " + line);
  return exit_text(lines);
}

std::string Machine::end_text(bool from_medium) {
  std::vector<std::string> lines = exit_messages_.lines();
  if (verify_) {
    // The diskettes in the drive were the blanks in memory; the media are what the comparison tells of.
    lines.insert(lines.end(), drive_notes_.cd_notices.begin(), drive_notes_.cd_notices.end());
    lines.insert(lines.end(), drive_notes_.left_out.begin(), drive_notes_.left_out.end());
    lines.insert(lines.end(), verify_lines_.begin(), verify_lines_.end());
    if (verify_lines_.empty())
      lines.push_back("verify: the build did not complete: nothing was compared");
  } else if (quiet_) {
    lines.insert(lines.end(), drive_notes_.left_out.begin(), drive_notes_.left_out.end());
  } else {
    const std::vector<std::string> diskettes = report(from_medium);
    lines.insert(lines.end(), diskettes.begin(), diskettes.end());
  }
  return exit_text(lines);
}

void Machine::write_end_text() {
  if (report_) report_->write(end_text());
}

void Machine::prepare_signal_report() {
  if (report_) report_->prepare_for_ending_signal(end_text(false));
}

CriticalAction Machine::critical_error(const CriticalError& error) {
  // DOS reads a diskette's tables before it writes, so only the errors of
  // the write itself are reported as writing, and a write that fails is one
  // whatever the call that found it (a flush before a verify reads).
  const bool writing =
      error.error == FsError::write_protected || error.error == FsError::write_fault;
  const std::string message = std::string(critical_text(error.error)) +
                              (writing ? " writing drive " : " reading drive ") +
                              error.drive_letter;
  for (char c : "\n" + message + "\nAbort, Retry, Fail?") console_put(video_, c, true);
  if (batch_) {
    // Unattended, Fail: the program goes on as far as it can without that medium.
    tell(message);
    tell("Abort, Retry, Fail? F");
  } else if (!display_->active() && report_) {
    report_->write(message + "\nAbort, Retry, Fail?\n");
  }
  for (;;) {
    // A key without a character answers nothing, its scan code included.
    const uint8_t key = batch_ ? uint8_t{'F'} : next_key(false).character;
    const char answer = static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
    if (answer != 'A' && answer != 'R' && answer != 'F') continue;
    console_put(video_, static_cast<char>(key), false);
    console_put(video_, '\n', true);
    if (answer == 'A') {
      // As Fail, the changes not yet settled are taken back first.
      dos_.drop_unsettled(error.drive_letter - 'A' + 1, error.error == FsError::write_fault);
      end_process(exit_aborted);
    }
    return answer == 'R' ? CriticalAction::retry : CriticalAction::fail;
  }
}

void Machine::command_failed(const CommandFailure& failure) {
  // Named by the medium in the drive, so the user knows which diskette to make again.
  std::string where = std::string(1, drive_letter(failure.target_drive)) + ":";
  if (Drive* drive = dos_.drive(failure.target_drive); drive == nullptr)
    where += " no such drive";
  else if (drive->floppy() == nullptr)
    where += " " + drive->description();
  else
    where += " " + (drive->floppy()->medium_path().empty() ? std::string("no diskette")
                                                           : drive->floppy()->medium_path());
  exit_messages_.add(where + ": " + failure.command + ": " + failure.reason);
}

void Machine::end_process(int status, const std::string& message) {
  // Once only: Abort, or input ending, at a prompt of this flush ends the
  // process from there.
  if (!ended_) {
    ended_ = true;
    clock_.catch_up();
    output_->flush();
    dos_.flush_all();
  }
  // The build completed, but not onto a diskette for each disk; or, for
  // --verify, the diskettes given do not hold what it wrote.
  bool differs = false;
  for (int number = 1; number <= 2 && status == 0; ++number) {
    Drive* drive = dos_.drive(number);
    if (drive == nullptr || drive->floppy() == nullptr) continue;
    if (verify_) {
      const std::vector<std::string> lines =
          verify_lines(drive_letter(number), drive->floppy()->verify(), &differs);
      verify_lines_.insert(verify_lines_.end(), lines.begin(), lines.end());
    } else if (drive->floppy()->merged_or_skipped()) {
      status = exit_merged_diskettes;
    }
  }
  if (verify_ && status == 0) {
    verify_lines_.push_back(differs ? "verify: the diskettes differ from the set the build makes"
                                    : "verify: every diskette holds exactly its disk");
    if (differs) status = exit_verify_differs;
  }
  present();
  if (speaker_ != nullptr)
    if (const std::string failed = speaker_->finish(clock_.now_us()); !failed.empty())
      exit_messages_.add(failed);
  if (!message.empty()) exit_messages_.add(message);
  // A build is complete only when every diskette took what was written.
  if (status == 0 || status == exit_merged_diskettes)
    for (const auto& [letter, diskettes] : diskette_records(true))
      for (const DisketteRecord& diskette : diskettes)
        if (diskette.write_failed || diskette.differs_from_written) status = exit_write_failed;
  display_->finish(status != 0);
  write_end_text();
  throw ProcessExit{status & 0xFF};
}

}  // namespace host
