#pragma once
// The hosted PC's COMMAND.COM: "/c" and one command. It knows COPY:
//   COPY SOURCE [DESTINATION] [/V] [/Y] [>NUL | >FILE | >>FILE]
// SOURCE is a file, a directory (its files, not its subdirectories) or a
// wildcard; DESTINATION a directory or a file name, by default the current
// directory of the current drive. The files of one command reach a diskette
// together, under one pair of barriers. /V then reads every written file back
// from the medium (past the host's cache on a real diskette) and compares it
// with the source's bytes, which are read once. The exit code is 0 only when
// every file arrived intact.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/hosted_dos/dos_drives.h"
#include "platform/host/hosted_dos/dos_programs.h"
#include "platform/host/hosted_dos/standard_output.h"

namespace host {

// Why a command failed, kept for the user whatever became of its messages.
struct CommandFailure {
  std::string command;  // as given after "/c", without its redirection
  std::string reason;   // the message that told of the failure: "Insufficient disk space"
  int target_drive;     // where a COPY writes; the current drive when none is named
};

class CommandInterpreter {
 public:
  // `break_requested` is asked between blocks of a copy: true ends the
  // command as Ctrl-Break would. `failed` hears of every command that ends
  // with a nonzero exit code.
  CommandInterpreter(Dos& dos, StandardOutput& output, std::function<bool()> break_requested,
                     std::function<void(const CommandFailure&)> failed = {});

  ProgramResult run(const std::string& tail);

 private:
  struct Messages;
  struct CopyJob;
  struct SourceFile;
  // A file written and committed, not yet settled and verified.
  struct Written {
    DosPath destination;
    std::string shown;  // as the messages name it
    uint64_t size = 0;
    uint64_t source_generation = 0;
    uint64_t target_generation = 0;
    std::unique_ptr<uint8_t[]> bytes;    // the source's `size` bytes, as written
    std::unique_ptr<FileReader> source;  // instead, for a file too large to keep
  };

  bool deliver(const Messages& messages);
  ProgramResult copy(const std::vector<std::string>& arguments, Messages& messages,
                     int* target_drive);
  bool find_sources(const std::string& name, CopyJob& job, Messages& messages);
  bool find_destination(const std::string& name, CopyJob& job, Messages& messages);
  // Writes and commits one file; `*written` tells what, but for a copy to NUL.
  ProgramResult copy_file(const CopyJob& job, const SourceFile& file, Messages& messages,
                          Written* written);
  // Settles the files written on the diskette, then verifies each there when
  // the command asks; a file that fails leaves the diskette with those after
  // it. Counts in `*copied` the files that arrived; false when any did not.
  bool complete_and_verify(const CopyJob& job, std::vector<Written>& written, Messages& messages,
                           int* copied);
  // `into.size()` bytes of the source from `offset` into `into`.
  FsError read_source(const CopyJob& job, FileReader& source, uint64_t source_generation,
                      uint64_t offset, std::span<uint8_t> into);
  // source_, grown to hold at least `count` bytes.
  std::span<uint8_t> source_buffer(size_t count);
  bool same_contents(const CopyJob& job, Written& file);

  Dos& dos_;
  StandardOutput& output_;
  std::function<bool()> break_requested_;
  std::function<void(const CommandFailure&)> failed_;
  std::vector<uint8_t> source_;         // the file being copied, or a piece of a large one
  std::vector<uint8_t> verify_buffer_;  // the same read back
};

}  // namespace host
