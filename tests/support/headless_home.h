#pragma once
// A home with no screen, as a scripted run has: the report is collected for
// the test to read, the keys are the test's to give.
#include <string>
#include <string_view>

#include "platform/host/machine/home.h"

namespace test_support {

class CollectedReport : public host::ReportSink {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

class NoDisplay : public host::DisplaySink {
 public:
  void present(const host::ScreenFrame&) override {}
  bool active() const override { return false; }
  bool fits() const override { return true; }
  void finish(bool) override {}
};

struct HeadlessHome {
  HeadlessHome() {
    home.display = &display;
    home.report = &report;
    home.scripted = true;
  }
  HeadlessHome(const HeadlessHome&) = delete;
  HeadlessHome& operator=(const HeadlessHome&) = delete;

  NoDisplay display;
  CollectedReport report;
  host::MachineHome home;
};

}  // namespace test_support
