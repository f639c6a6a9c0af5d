#include "platform/host/windows/windows_home.h"

#include "platform/host/speaker/speaker_wav_file.h"
#include "platform/host/windows/console_display.h"
#include "platform/host/windows/console_key_source.h"
#include "platform/host/windows/console_session.h"
#include "platform/host/windows/handle_sink.h"
#include "platform/host/windows/timer_wait_clock.h"
#include "platform/host/windows/wave_out_speaker.h"

namespace host {

namespace {

// The report on standard error, kept ready for a console closed before the end.
class SessionReport : public ReportSink {
 public:
  explicit SessionReport(ConsoleSession& session)
      : session_(session), standard_error_(GetStdHandle(STD_ERROR_HANDLE)) {}
  void write(std::string_view bytes) override { standard_error_.write(bytes); }
  bool is_terminal() const override { return standard_error_.is_console(); }
  void prepare_for_ending_signal(std::string_view text) override {
    session_.set_signal_report(text);
  }

 private:
  ConsoleSession& session_;
  HandleSink standard_error_;
};

// What the machine is connected to, kept as long as it.
struct ConsoleHome {
  std::unique_ptr<ConsoleSession> session;
  std::unique_ptr<ConsoleDisplay> display;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<HandleSink> redirected_output;
  std::unique_ptr<SessionReport> report;
  std::unique_ptr<SpeakerSink> speaker;
};

}  // namespace

std::unique_ptr<Machine> start_console_machine(const MachineOptions& options, std::string* error) {
  std::unique_ptr<Machine> machine = Machine::open(options, error);
  if (!machine) return nullptr;

  const auto home = std::make_shared<ConsoleHome>();
  // --speaker-wav records the speaker instead of playing it.
  if (!options.speaker_wav.empty()) {
    home->speaker = SpeakerWavFile::open(options.speaker_wav, error);
    if (!home->speaker) {
      machine->discard();
      return nullptr;
    }
  }
  // Before the session's own screen buffer hides them; they stay above the report.
  HandleSink(GetStdHandle(STD_ERROR_HANDLE)).write(machine->start_text());
  // --batch: the session takes no console; it only reports when the
  // console is closed, and no keys are read.
  home->session = ConsoleSession::start(!options.batch);
  if (!home->session) {
    *error = "the console is in use by another machine";
    machine->discard();
    return nullptr;
  }
  home->session->set_last_screen(machine->video().all_cells().data());
  home->display = std::make_unique<ConsoleDisplay>(home->session.get(), options.adapter);
  if (home->session->keys_are_console())
    home->keys = std::make_unique<ConsoleKeySource>(*home->session);
  else
    home->keys = std::make_unique<HandleKeySource>(options.batch ? INVALID_HANDLE_VALUE
                                                                 : GetStdHandle(STD_INPUT_HANDLE));
  // Standard output is the screen only when it is the console drawn on.
  if (!home->session->display_is_output())
    home->redirected_output = std::make_unique<HandleSink>(GetStdHandle(STD_OUTPUT_HANDLE));
  home->report = std::make_unique<SessionReport>(*home->session);
  // Played for a person at the console; silent without a sound device.
  if (!home->speaker && home->display->active()) home->speaker = WaveOutSpeaker::open();

  MachineHome connection;
  connection.display = home->display.get();
  connection.keys = home->keys.get();
  connection.clock = &timer_wait_clock();
  connection.report = home->report.get();
  connection.redirected_output = home->redirected_output.get();
  connection.speaker = home->speaker.get();
  connection.owner = home;
  machine->connect(connection);
  return machine;
}

}  // namespace host
