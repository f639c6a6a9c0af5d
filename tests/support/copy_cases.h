#pragma once
// The COPY cases that both command interpreters run, the hosted PC's
// COMMAND.COM in process and VORKACMD.COM in DOSBox: each command tail of the
// table once, in order, on the same drives, then the same checks of what the
// drives hold. D: is a CD-ROM drive over the host folder d/, C: a hard disk
// over c/, A: a 1.44 MB diskette image with hidden, system and read-only
// files, a file that ends before its size and a full root directory. A: is
// current, with \CUR its current directory; D:'s is \SRC. A case's messages go
// to C:\OUT\NAME.TXT unless its tail sends them elsewhere.
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace copy_cases {

struct Outcome {
  int return_code;
  std::vector<std::string> messages;  // in any order: a folder lists its files as it likes
};

struct CopyCase {
  const char* name;
  const char* tail;
  Outcome outcome;
  // The hosted interpreter's outcome, where the DOS beneath it differs.
  std::optional<Outcome> hosted = std::nullopt;
  int vorkacmd_kb = 0;  // VORKACMD.COM is left only this much memory; 0: all there is
  // Why the hosted interpreter cannot meet the case at all, when it cannot.
  const char* not_hosted = nullptr;
};

extern const std::vector<CopyCase> cases;

enum class Interpreter { hosted, vorkacmd };
// Whether `interpreter` runs `c`.
bool runs(const CopyCase& c, Interpreter interpreter);

// What one interpreter is to give for `c`.
const Outcome& expected(const CopyCase& c, Interpreter interpreter);
// Standard output of the whole table, line by line: what the cases that write
// there wrote, in order.
extern const std::vector<std::string> standard_output;

// The host folders d/ and c/ below `folder`, and the image A.IMG in it, as
// DOS finds them before the first case: BROKEN.BIN broken but for the hosted
// PC, which takes no damaged diskette.
void make_drives(const test_support::TempDir& folder, Interpreter interpreter);
std::string image(const test_support::TempDir& folder);
// The file A:\BROKEN.BIN's entry tells more bytes than its chain holds, as
// on a damaged diskette; `mend` puts its size right.
void break_file(const std::string& image, bool mend = false);

// `count` bytes of a pattern of `seed`'s own.
std::string bytes_of(size_t count, unsigned seed);
// A host file of `bytes`, in folders made as needed.
void write_host_file(const std::string& path, const std::string& bytes);

// The checks of the drives after the whole table. `log` has a line for each
// case the interpreter runs: its return code, then "kept" when the caller's
// current drive and directories are as they were before it.
void expect_each_outcome(const test_support::TempDir& folder, const std::vector<std::string>& log,
                         Interpreter interpreter);
void expect_files_arrived_whole(const test_support::TempDir& folder);
void expect_only_the_matching_plain_files_copied(const test_support::TempDir& folder);
void expect_failures_left_no_file(const test_support::TempDir& folder);

}  // namespace copy_cases
