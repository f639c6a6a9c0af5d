#pragma once
// The hosted PC: video adapter and display, keyboard, ports and speaker,
// clock, the DOS with its drives, programs and standard output, and the
// disk BIOS. One machine is current at a time; the platform services of the
// program reach it through current_machine().
#include <memory>
#include <string>

#include "platform/host/hosted_dos/command_interpreter.h"
#include "platform/host/hosted_dos/dos_drives.h"
#include "platform/host/hosted_dos/dos_environment.h"
#include "platform/host/hosted_dos/dos_programs.h"
#include "platform/host/hosted_dos/standard_output.h"
#include "platform/host/keyboard/key_input.h"
#include "platform/host/machine/batch_answers.h"
#include "platform/host/machine/drive_assembly.h"
#include "platform/host/machine/exit_messages.h"
#include "platform/host/machine/home.h"
#include "platform/host/machine/machine_options.h"
#include "platform/host/machine/pace_clock.h"
#include "platform/host/media/disk_bios.h"
#include "platform/host/speaker/port_bus.h"
#include "platform/host/video/video_adapter.h"

namespace host {

// One step of what the program did to the hardware, for tests.
struct TraceEvent {
  enum class Kind { cell_write, port_read, port_write } kind;
  uint16_t where;  // cell index or port
  uint16_t value;  // cell or byte
  bool operator==(const TraceEvent&) const = default;
};

// Thrown by the machine when the process ends; main() returns its status.
struct ProcessExit {
  int status;
};

// Exit statuses of the machine's own.
// A run the program ended with 0 whose diskettes did not all take what was
// written: the status of a failed build.
constexpr int exit_write_failed = 1;
constexpr int exit_bad_options = 2;
constexpr int exit_keys_ended = 3;
constexpr int exit_aborted = 4;
constexpr int exit_merged_diskettes = 5;  // a complete run, but a diskette got two disks or none
constexpr int exit_verify_differs = 6;    // --verify: a diskette does not hold exactly its disk
constexpr int exit_break = 130;

// The diskettes the program makes, one key wait apart.
constexpr int disks_in_set = 3;

class Machine {
 public:
  // Opens every medium (a medium that cannot be used stops here with a one-
  // line `*error`, before the home is touched). Not yet connected.
  static std::unique_ptr<Machine> open(const MachineOptions& options, std::string* error);
  // A machine opened that its home cannot connect: leaves behind no blank
  // image it made.
  void discard();
  // Connects the machine to its home, makes it current and sets up the text
  // screen.
  void connect(const MachineHome& home);
  // Both.
  static std::unique_ptr<Machine> start(const MachineOptions& options, const MachineHome& home,
                                        std::string* error);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  VideoAdapter& video() { return video_; }
  PortBus& ports() { return ports_; }
  PaceClock& clock() { return clock_; }
  Dos& dos() { return dos_; }
  DosEnvironment& environment() { return environment_; }
  DosPrograms& programs() { return programs_; }
  StandardOutput& standard_output() { return *output_; }
  DisplaySink& display() { return *display_; }
  // Written to the report once the terminal is given back.
  ExitMessages& exit_messages() { return exit_messages_; }

  // Record every cell the text-screen library writes and every port access.
  void set_tracing(bool tracing) { tracing_ = tracing; }
  const std::vector<TraceEvent>& trace() const { return trace_; }
  void record(TraceEvent event) {
    if (tracing_) trace_.push_back(event);
  }

  // INT 21h 08h / 01h: the next key, after the screen is brought up to date.
  // These are the waits where the diskette changer acts.
  int16_t read_key(bool echo);
  // Drawing takes time; a paced machine shows frames as it goes.
  void charge_drawing(uint64_t cost_us);
  void present();
  uint16_t bios_disk(uint16_t service, DiskRequest& request);
  int16_t run_command(const char* command, int16_t* error);
  // Ctrl-F4: the first diskette drive's next medium.
  void next_medium();
  // "A: disk 1 of 3, VORKA1.img  D: CD sdk.iso": the drives and their media.
  std::string drives_line();
  // The drives line and, with a diskette drive, the hint for changing
  // diskettes; while a warning stands, the warning alone.
  std::string status_line();
  // A held key, a merged or skipped diskette, or (until the first key) what
  // of a CD folder is left out, as the status line says it; "" for none.
  std::string status_warning();
  // What the status line shows: status_line(), marked a warning while one
  // stands, so that a terminal without a row to spare shows it all the same.
  StatusLine status();
  // What of a CD folder DOS cannot see, as warnings for standard error
  // before the home takes the terminal (its alternate screen would hide
  // them), where they stay readable after the run; "" for nothing.
  std::string start_text() const;
  // What the machine writes to standard error after the terminal is given
  // back: the CD notices and what each diskette holds, read from each
  // diskette past the host's cache; without `from_medium`, from what was
  // written to the one in the drive (a report kept ready for a signal).
  std::vector<std::string> report(bool from_medium = true);

  // Ends the process: output flushed, media written out, the speaker's
  // recording written, the display finished (with the last screen left in
  // view after anything but status 0), then to the report the exit
  // messages, `message`, if any, and what each diskette holds.
  [[noreturn]] void end_process(int status, const std::string& message = "");

 private:
  explicit Machine(const MachineOptions& options);
  CriticalAction critical_error(const CriticalError& error);
  void command_failed(const CommandFailure& failure);
  // The next key for the program or a prompt of the machine's own.
  KeyEvent next_key(bool echo);
  // Every diskette of each diskette drive, as diskettes() gives them.
  std::vector<std::pair<char, std::vector<DisketteRecord>>> diskette_records(bool from_medium);
  // --batch: the answer for the program's next read; a refused answer ends
  // the run, with what the screen said at the wait before.
  KeyEvent batch_key(bool echo);
  // --batch: a line on standard error at once, the screen being no one's.
  void tell(const std::string& line);
  // --batch: "disk 1 of 3: A: VORKA1.img: 77 files, 331,088 bytes" for each
  // diskette a disk was just finished on.
  void tell_finished_disks();
  // What the report gets once the display is finished: the exit messages,
  // then the notices and what each diskette holds unless --quiet (what of a
  // CD folder DOS cannot see is named even then).
  std::string end_text(bool from_medium = true);
  void write_end_text();
  // Keeps the end text ready for a signal that ends the process.
  void prepare_signal_report();

  std::shared_ptr<void> home_;  // first, so that it outlives what uses it
  DisplaySink* display_ = nullptr;
  SpeakerSink* speaker_ = nullptr;
  ReportSink* report_ = nullptr;
  bool scripted_ = false;
  VideoAdapter video_;
  PaceClock clock_;
  PortBus ports_;
  Dos dos_;
  DosEnvironment environment_;
  DosPrograms programs_;
  DiskBios disk_bios_;
  std::unique_ptr<KeyInput> keys_;
  std::unique_ptr<StandardOutput> output_;
  std::unique_ptr<CommandInterpreter> interpreter_;
  bool pace_;
  ExitMessages exit_messages_;
  bool break_in_command_ = false;
  // In the failure stop's key wait, which ends the process: the changer
  // leaves the diskette be.
  bool at_failure_stop_ = false;
  // While a command runs, the status line tells what the diskette drive it
  // writes (since the last key wait) holds so far.
  bool in_command_ = false;
  int written_drive_ = 0;
  bool quiet_ = false;
  bool dry_run_ = false;
  bool verify_ = false;
  std::vector<std::string> verify_lines_;  // what --verify found, once the run is complete
  DriveNotes drive_notes_;                 // what the report says of the CDs
  bool tracing_ = false;
  std::vector<TraceEvent> trace_;
  std::optional<uint8_t> pending_scan_code_;  // the next read's, after a key's 0
  std::string held_key_warning_;
  bool key_read_ = false;  // the status line's warning of what a CD folder left out was seen
  std::optional<BatchAnswers> batch_;
  std::vector<std::string> batch_wait_text_;  // the window at the last wait answered
  bool last_command_failed_ = false;          // the program is at its failure stop
  bool ended_ = false;
};

Machine& current_machine();

}  // namespace host
