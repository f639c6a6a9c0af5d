#include "platform/host/terminal/terminal_home.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host/speaker/speaker_wav_file.h"
#include "platform/host/terminal/descriptor_sink.h"
#include "platform/host/terminal/display.h"
#include "platform/host/terminal/fd_key_source.h"
#include "platform/host/terminal/medium_watch.h"
#include "platform/host/terminal/steady_wait_clock.h"
#include "platform/host/terminal/terminal_description.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/vt/vt_key_source.h"

namespace host {

namespace {

// The report on standard error, kept ready for the session's handler of an
// ending signal.
class SessionReport : public ReportSink {
 public:
  explicit SessionReport(TerminalSession& session) : session_(session) {}
  void write(std::string_view bytes) override { standard_error_.write(bytes); }
  bool is_terminal() const override { return isatty(STDERR_FILENO) == 1; }
  void prepare_for_ending_signal(std::string_view text) override {
    session_.set_signal_report(text);
  }

 private:
  TerminalSession& session_;
  DescriptorSink standard_error_{STDERR_FILENO};
};

// What the machine is connected to, kept as long as it.
struct TerminalHome {
  // --batch: /dev/null for the session, which then takes no terminal; closed last.
  struct Nothing {
    ~Nothing() {
      if (fd >= 0) ::close(fd);
    }
    int fd = -1;
  } nothing;
  std::unique_ptr<TerminalSession> session;
  std::unique_ptr<Display> display;
  std::unique_ptr<MediumWatch> watch;  // draws on the display: goes before it
  std::unique_ptr<VtKeySource> keys;
  std::unique_ptr<DescriptorSink> redirected_output;
  std::unique_ptr<SessionReport> report;
  std::unique_ptr<SpeakerWavFile> speaker_wav;
};

// The drive letter of each medium the options name, by its path.
std::map<std::string, char> drive_letters(const MachineOptions& options) {
  std::map<std::string, char> letters;
  for (const DriveOption& drive : options.drives) {
    if (drive.kind == DriveOptionKind::cdrom) letters[drive.value] = drive.letter;
    for (const FloppyMediumEntry& medium : drive.media)
      if (!medium.path.empty()) letters[medium.path] = drive.letter;
  }
  return letters;
}

}  // namespace

std::unique_ptr<Machine> start_machine(const MachineOptions& options, const MachineIo& io,
                                       std::string* error) {
  TerminalCapabilities terminal;
  if (!io.scripted && !options.batch &&
      TerminalSession::finds_display(STDIN_FILENO, STDOUT_FILENO)) {
    const std::optional<TerminalCapabilities> described =
        describe_terminal(current_terminal_environment(), error);
    if (!described) return nullptr;
    terminal = *described;
  }
  std::unique_ptr<Machine> machine = Machine::open(options, error);
  if (!machine) return nullptr;

  const auto home = std::make_shared<TerminalHome>();
  MachineHome connection;
  // The speaker is recorded or silent.
  if (!options.speaker_wav.empty()) {
    home->speaker_wav = SpeakerWavFile::open(options.speaker_wav, error);
    if (!home->speaker_wav) {
      machine->discard();
      return nullptr;
    }
    connection.speaker = home->speaker_wav.get();
  }
  if (io.speaker != nullptr) connection.speaker = io.speaker;
  if (io.scripted) {
    if (io.display_sink)
      home->display = std::make_unique<Display>(io.display_sink, options.adapter);
    else
      home->display =
          std::make_unique<Display>(static_cast<TerminalSession*>(nullptr), options.adapter);
    home->keys = std::make_unique<ScriptKeySource>(io.keys);
    connection.keys = io.key_source != nullptr ? io.key_source : home->keys.get();
    connection.clock = io.clock;
    connection.scripted = true;
  } else {
    // --batch: the session only gives the terminal back and reports on an
    // ending signal; it draws nothing and reads no keys.
    // Before the alternate screen hides them; they stay above the report.
    DescriptorSink(STDERR_FILENO).write(machine->start_text());
    if (options.batch) home->nothing.fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int in_fd = options.batch ? home->nothing.fd : STDIN_FILENO;
    home->session =
        TerminalSession::start(in_fd, options.batch ? home->nothing.fd : STDOUT_FILENO, terminal);
    home->session->set_last_screen(machine->video().all_cells().data());
    home->display = std::make_unique<Display>(home->session.get(), options.adapter);
    home->keys = std::make_unique<FdKeySource>(in_fd, home->session->keys_are_terminal());
    // Standard output is the screen only when it is the terminal drawn on.
    if (!home->session->display_is_output())
      home->redirected_output = std::make_unique<DescriptorSink>(STDOUT_FILENO);
    connection.keys = home->keys.get();
    connection.clock = &steady_wait_clock();
    if (home->display->active()) {
      home->watch =
          std::make_unique<MediumWatch>(*home->display, machine->video(), drive_letters(options));
      watch_medium_requests(home->watch.get());
    }
    home->report = std::make_unique<SessionReport>(*home->session);
    connection.report = home->report.get();
    connection.redirected_output = home->redirected_output.get();
  }
  connection.display = home->display.get();
  connection.owner = home;
  machine->set_tracing(io.trace);
  machine->connect(connection);
  return machine;
}

}  // namespace host
