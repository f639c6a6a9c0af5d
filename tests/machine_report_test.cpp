// The machine's report (its exit messages) goes to the sink its home gives,
// once the process ends.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/host/machine/machine.h"
#include "platform/interpreter.h"
#include "support/test_machine.h"

namespace {

class CollectedReport : public host::ReportSink {
 public:
  // Appends, so a report written in several pieces still compares as one text.
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

// A home that shows nothing.
class NoDisplay : public host::DisplaySink {
 public:
  void present(const host::VideoAdapter&, const host::StatusLine&) override {}
  bool active() const override { return false; }
  bool fits() const override { return true; }
  void finish(bool) override {}
};

TEST(MachineReport, TheExitMessagesReachTheHomesSinkAtTheEnd) {
  // An empty script runs out of keys and must leave one line in the report; Ctrl-C (byte 3) ends
  // the run with its own status and no text.
  struct Case {
    std::string keys;
    int status;
    std::string report;
  } cases[] = {
      {"", host::exit_keys_ended, "vorka-builder: key input ended before the program finished\n"},
      {"\x03", host::exit_break, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    // The home keeps plain pointers to the sink and the display, so both are declared before the
    // machine and destroyed after it.
    CollectedReport report;
    NoDisplay display;
    host::MachineHome home;
    home.display = &display;
    home.key_script = c.keys;
    home.report = &report;
    home.scripted = true;
    std::string error;
    std::unique_ptr<host::Machine> machine = host::Machine::start(host::MachineOptions{}, home, &error);
    ASSERT_TRUE(machine) << error;
    EXPECT_EQ(test::run_program_to_exit(), c.status);
    // The machine still exists here, so the text must have reached the sink by the time the run
    // returns, not in the machine's destructor.
    EXPECT_EQ(report.text, c.report);
  }
}

}  // namespace
