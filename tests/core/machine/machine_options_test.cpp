// The machine's options as any home sets them, one at a time, and the checks
// across them: what each value makes of a drive, and what is refused.
#include "platform/host/machine/machine_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>

namespace {

using host::DriveOptionKind;
using host::FloppyMediumEntry;
using host::MachineOption;

// One option as a home hands it over, with its value as text; options that take no value carry "".
// Each table row is a list of these, so a row stands for a whole command line without parsing one.
struct Given {
  MachineOption option;
  std::string value;
};

// The options set in order and checked; "" when all were taken, else the refusal.
std::string refusal(const std::vector<Given>& given, host::MachineOptions* options) {
  // A refusal with no text would read as acceptance here, since "" is what stands for "all taken".
  std::string error;
  // Stops at the first option refused: later ones are not set, while options keeps what the
  // earlier ones put there.
  for (const Given& one : given)
    if (!host::set_machine_option(one.option, one.value, options, &error)) return error;
  // The checks across options run only when each was taken by itself. A row's refusal may come
  // from either step, and the tables do not say which.
  return host::check_machine_options(*options, &error) ? "" : error;
}

// The first row traces the whole path: "b=" becomes letter B, the rest stays as the value, and the
// list splits into three media, the middle one with an empty path for no diskette. With no letter
// given, a diskette drive is A and a CD drive D. "A=" still yields one medium, an empty one.
TEST(MachineOptions, DriveValuesNameTheirDriveAndTheirMedia) {
  struct Case {
    Given given;
    char letter;
    std::string value;
    std::vector<FloppyMediumEntry> media;
  } cases[] = {
      {{MachineOption::floppy, "b=V1.img:new=720,,V2.img:ro"},
       'B',
       "V1.img:new=720,,V2.img:ro",
       {{"V1.img", false, 720}, {""}, {"V2.img", true, 0}}},
      {{MachineOption::floppy, "V1.img:new"}, 'A', "V1.img:new", {{"V1.img", false, 1440}}},
      {{MachineOption::floppy, "A="}, 'A', "", {{""}}},
      // A Windows path: its drive's colon is no drive letter of the machine's.
      {{MachineOption::cdrom, "D=C:\\cd"}, 'D', "C:\\cd", {}},
      {{MachineOption::cdrom, "E:\\sdk.iso"}, 'D', "E:\\sdk.iso", {}},
      {{MachineOption::drive, "x=work"}, 'X', "work", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.value);
    host::MachineOptions options;
    ASSERT_EQ(refusal({c.given}, &options), "");
    // Must stop the test on failure, as drives[0] is read next.
    ASSERT_EQ(options.drives.size(), 1u);
    EXPECT_EQ(options.drives[0].letter, c.letter);
    EXPECT_EQ(options.drives[0].value, c.value);
    // Rows for CD and folder drives expect an empty list: only diskette drives get media.
    EXPECT_EQ(options.drives[0].media, c.media);
  }
}

// The whole message is compared, so its wording is pinned as well as the option it names. In the
// clash over A:, the CD drive takes the letter first and the diskette option, given no letter,
// falls to A too; the message names the later one, --floppy.
TEST(MachineOptions, BadValuesAndClashesAreRefusedNamingTheOption) {
  const std::pair<std::vector<Given>, std::string> cases[] = {
      {{{MachineOption::floppy, "V1.img,V2.img:new=abc"}},
       "--floppy: V2.img:new=abc: expected a size in KB after \":new=\""},
      {{{MachineOption::floppy, "C=V1.img"}}, "--floppy: diskette drives are A: and B:, not C:"},
      {{{MachineOption::cdrom, ""}}, "--cdrom: needs a path"},
      {{{MachineOption::drive, "E="}}, "--drive: drive E: needs a path"},
      {{{MachineOption::pace, "slow"}}, "--pace: expected on or off, got \"slow\""},
      {{{MachineOption::speaker_wav, ""}}, "--speaker-wav: missing file name"},
      {{{MachineOption::cdrom, "A=cd"}, {MachineOption::floppy, "V1.img"}},
       "--floppy: drive A: is given twice"},
      {{{MachineOption::dry_run, ""}, {MachineOption::verify, ""}},
       "--dry-run and --verify: a verification writes nothing already; give one"},
  };
  for (const auto& [given, expected] : cases) {
    // Fresh for each row, so that a drive set by one row cannot clash with the next.
    host::MachineOptions options;
    EXPECT_EQ(refusal(given, &options), expected);
  }
}

// The names users type and scripts, the man page and the completion rely on.
TEST(MachineOptions, EachOptionHasItsOwnName) {
  // A short_name of 0 means the option has none.
  const struct Expected {
    MachineOption option;
    std::string name;
    char short_name;
    bool takes_value;
  } expected[] = {
      {MachineOption::cdrom, "--cdrom", 0, true},
      {MachineOption::floppy, "--floppy", 0, true},
      {MachineOption::drive, "--drive", 0, true},
      {MachineOption::changer, "--changer", 0, true},
      {MachineOption::mono, "--mono", 0, false},
      {MachineOption::pace, "--pace", 0, true},
      {MachineOption::speaker_wav, "--speaker-wav", 0, true},
      {MachineOption::quiet, "--quiet", 0, false},
      {MachineOption::batch, "--batch", 0, false},
      {MachineOption::dry_run, "--dry-run", 0, false},
      {MachineOption::verify, "--verify", 0, false},
      {MachineOption::help, "--help", 'h', false},
      {MachineOption::version, "--version", 'V', false},
  };
  const std::span<const host::MachineOptionName> names = host::machine_option_names();
  // Equal counts, together with finding each expected name below, mean the list holds nothing
  // beyond this table: a new option has to be added here as well.
  ASSERT_EQ(names.size(), std::size(expected));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const auto named =
        std::find_if(names.begin(), names.end(), [&](const host::MachineOptionName& name) {
          // The list holds names without their dashes: "cdrom" there is "--cdrom" in the table.
          return std::string("--") + name.name == e.name;
        });
    // Stops before named is dereferenced, which the end iterator does not allow.
    ASSERT_NE(named, names.end());
    EXPECT_EQ(named->option, e.option);
    EXPECT_EQ(named->short_name, e.short_name);
    EXPECT_EQ(named->takes_value, e.takes_value);
    EXPECT_EQ(host::machine_option_text(e.option), e.name);
  }
}

}  // namespace
