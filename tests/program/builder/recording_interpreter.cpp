/*
 * Takes the command interpreter's place through COMSPEC, noting each command and the screen at
 * that moment, copying nothing and answering with a chosen exit status.
 */
#include "program/builder/recording_interpreter.h"

#include <fstream>

namespace test_support {

RecordingInterpreter::RecordingInterpreter(test::TestMachine& pc, const std::string& c_drive)
    : pc_(pc), choose_([](const std::string&) { return 0; }) {
  std::ofstream(c_drive + "/RECORD.COM") << "recording interpreter";
  pc.machine().environment().set("COMSPEC", "C:\\RECORD.COM");
  // The installed program refers to this object, which must outlive the runs that use it.
  pc.machine().programs().install("C:\\RECORD.COM", [this](const std::string& tail) {
    const std::string command = tail.substr(tail.find("/c ") + 3);
    commands_.push_back(command);
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(pc_.text(row));
    screens_.push_back(rows);
    return host::ProgramResult{static_cast<uint8_t>(choose_(command)), 0};
  });
}

}  // namespace test_support
