// The command lines of the installed programs: what each prints, where, and
// with which exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/host/command_line/command_line.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using media_fixtures::read_host_file;
using test_support::shell_quote;

const std::string builder = VORKA_BUILDER_EXE;
const std::string sample_cd_maker = std::string(VORKA_BINARY_DIR) + "/make-sample-cd";
// Closes most of the expected usage errors. The empty command line has a longer closing line of
// its own, so its case spells that out instead.
const std::string try_help = "Try 'vorka-builder --help'.\n";
// Expected in two places: first on standard output for --help, and first on standard error when no
// options are given. The newline belongs to it because first_line keeps the newline.
const std::string usage_line =
    "Usage: vorka-builder --cdrom PATH --floppy MEDIUM[,MEDIUM]... [OPTION]...\n";

struct Outcome {
  int exit_status;
  std::string out, err;
};

// `arguments` with each "CD" replaced by `folder`, quoted. The search goes on
// after each replacement: the folder's own name may hold "CD".
std::string with_folder(std::string arguments, const std::string& folder) {
  // The search below is case-sensitive, so the "cd" in "--cdrom" is left alone and the capitals
  // alone mark the place for the folder.
  const std::string quoted = shell_quote(folder);
  // In "--cdrom CD" the mark is at 8 and the quoted '/tmp/vorka-test-1lCDO4' is 24 characters
  // long, so the next search starts at 32, the end of the text. Starting again at 10 would find
  // the "CD" at 27, inside the folder's name, and replace it too.
  for (size_t at = 0; (at = arguments.find("CD", at)) != std::string::npos; at += quoted.size())
    arguments.replace(at, 2, quoted);
  return arguments;
}

// `program arguments`, with no key input; "CD" in `arguments` stands for an
// empty folder.
Outcome run(const std::string& program, const std::string& arguments) {
  test_support::TempDir work;
  // The arguments reach the shell as they stand, so a case is written in shell syntax: spaces
  // separate words and '' is an empty value. With /dev/null as key input, a builder that accepts
  // its options meets the end of its keys at once and ends with status 3 instead of waiting.
  const int status =
      test_support::run_command(shell_quote(program) + " " + with_folder(arguments, work.path()) +
                                " < /dev/null > " + shell_quote(work.file("out")) + " 2> " +
                                shell_quote(work.file("err")))
          .exit_status;
  return {status, read_host_file(work.file("out")), read_host_file(work.file("err"))};
}

// The newline is kept. Text without any newline gives an empty string: find returns npos, and npos
// + 1 wraps round to 0.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// Checks the helper on its own with fixed folder names, since run takes its folder from TempDir
// and cannot choose a name that holds "CD". The last case has a quote in the name: the shell
// quoting closes, adds an escaped quote and opens again.
TEST(CommandLineTest, EachCdStandsForTheFolderWhateverItsName) {
  const struct {
    std::string arguments, folder, expected;
  } cases[] = {
      {"--cdrom CD", "/tmp/vorka-test-1lCDO4", "--cdrom '/tmp/vorka-test-1lCDO4'"},
      {"--drive CD --drive CD", "/tmp/CD", "--drive '/tmp/CD' --drive '/tmp/CD'"},
      {"--cdrom z=CD", "/tmp/CDCD", "--cdrom z='/tmp/CDCD'"},
      {"--cdrom=CD --floppy=A=", "/tmp/it's", "--cdrom='/tmp/it'\\''s' --floppy=A="},
  };
  for (const auto& c : cases)
    EXPECT_EQ(with_folder(c.arguments, c.folder), c.expected) << c.arguments;
}

// Status 0 is for help and version, 2 for a command line that is refused, and 3 for one that is
// accepted and then runs out of keys.
TEST(CommandLineTest, EachCommandLineGetsItsStatusAndMessage) {
  struct Case {
    std::string arguments;
    int exit_status;
    std::string out_first_line;  // standard output's first line
    std::string err;             // all of standard error
  };
  // Some neighbouring cases differ by one rule. "--vers" fits --version alone and is taken, while
  // "--c" and "--d" each fit two options and are refused. "--help --bogus" still prints the help.
  // A stray V2.img after --floppy gets the advice to join with commas, repeated with all the media
  // given, but B=V2.img, which names a drive, gets the plain message.
  const Case cases[] = {
      {"-h", 0, usage_line, ""},
      {"--help --bogus", 0, usage_line, ""},
      {"-V", 0, "vorka-builder " VORKA_VERSION "\n", ""},
      {"--vers", 0, "vorka-builder " VORKA_VERSION "\n", ""},
      {"disk.img", 2, "",
       "vorka-builder: unexpected argument 'disk.img' (only options are taken)\n" + try_help},
      {"--mono -- disk.img", 2, "",
       "vorka-builder: unexpected argument 'disk.img' (only options are taken)\n" + try_help},
      {"--floppy A=V1.img V2.img", 2, "",
       "vorka-builder: unexpected argument 'V2.img'; join a drive's media with commas: "
       "--floppy A=V1.img,V2.img\n" +
           try_help},
      {"--floppy=A=V1.img V2.img V3.img --mono", 2, "",
       "vorka-builder: unexpected argument 'V2.img'; join a drive's media with commas: "
       "--floppy A=V1.img,V2.img,V3.img\n" +
           try_help},
      {"--floppy A=V1.img B=V2.img", 2, "",
       "vorka-builder: unexpected argument 'B=V2.img' (only options are taken)\n" + try_help},
      {"--pace=off --bogus=1", 2, "", "vorka-builder: unknown option '--bogus'\n" + try_help},
      {"-x", 2, "", "vorka-builder: unknown option '-x'\n" + try_help},
      {"--c", 2, "", "vorka-builder: option '--c' is ambiguous (--cdrom, --changer)\n" + try_help},
      {"--d", 2, "", "vorka-builder: option '--d' is ambiguous (--drive, --dry-run)\n" + try_help},
      {"--dry-run --verify", 2, "",
       "vorka-builder: --dry-run and --verify: a verification writes nothing already; give one\n" +
           try_help},
      {"--mono=yes", 2, "", "vorka-builder: option '--mono' takes no value\n" + try_help},
      {"--version=2", 2, "", "vorka-builder: option '--version' takes no value\n" + try_help},
      {"--mono --cdrom", 2, "", "vorka-builder: option '--cdrom' needs a value\n" + try_help},
      {"--changer sometimes", 2, "",
       "vorka-builder: --changer: expected manual or auto, got \"sometimes\"\n" + try_help},
      // The build needs a CD and a diskette drive.
      {"", 2, "",
       usage_line +
           "Build the three VORKA master diskettes from the SDK CD-ROM (a folder or an\n"
           "ISO image) onto diskette images, real diskettes or folders.\n"
           "Example: vorka-builder --cdrom sdk.iso --floppy V1.img:new,V2.img:new,V3.img:new\n"
           "Try 'vorka-builder --help' for more information.\n"},
      {"--pace=off", 2, "",
       "vorka-builder: no --cdrom and no --floppy: give the SDK CD and the diskettes, as in --cdrom "
       "sdk.iso --floppy V1.img:new,V2.img:new,V3.img:new\n" +
           try_help},
      {"--floppy A=", 2, "",
       "vorka-builder: no --cdrom: give the SDK CD's folder or ISO image, as in --cdrom sdk.iso\n" +
           try_help},
      {"--cdrom CD", 2, "",
       "vorka-builder: no --floppy: give the diskettes to write, as in --floppy "
       "V1.img:new,V2.img:new,V3.img:new\n" +
           try_help},
      {"--floppy c=V1.img", 2, "",
       "vorka-builder: --floppy: diskette drives are A: and B:, not C:\n" + try_help},
      {"--cdrom z=CD", 2, "",
       "vorka-builder: --cdrom: \"z\" is not a drive letter from A to Y\n" + try_help},
      {"--drive CD --drive CD", 2, "",
       "vorka-builder: --drive: drive C: is given twice\n" + try_help},
      {"--cdrom ''", 2, "", "vorka-builder: --cdrom: needs a path\n" + try_help},
      // Accepted: the program starts, and ends when the (empty) key input does.
      {"--pace=off --cdrom CD --floppy A=", 3, "", ""},
      {"--pace off --changer manual --quiet --cdrom=CD --floppy=A=", 3, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome result = run(builder, c.arguments);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(first_line(result.out), c.out_first_line);
    if (c.exit_status != 3) {  // a run that started may report on standard error
      EXPECT_EQ(result.err, c.err);
    }
  }
}

TEST(CommandLineTest, HelpFitsEightyColumnsAndExplainsKeysAndStatuses) {
  const std::string help = run(builder, "--help").out;
  std::istringstream lines(help);
  // getline drops the newline, so the limit is 80 for the text alone. size() counts bytes, so a
  // UTF-8 character outside ASCII would count more than once.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  for (const char* part : {"Ctrl-F4", "Ctrl-C", "Exit status:", "  130 ", "Example", ":new", ":ro"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

TEST(CommandLineTest, VersionIsPrintedTheGnuWay) {
  const std::string version = run(builder, "--version").out;
  EXPECT_EQ(first_line(version), "vorka-builder " VORKA_VERSION "\n");
  EXPECT_NE(version.find("\nCopyright (C) "), std::string::npos);
}

// Every write to /dev/full fails for want of space. Output this short may sit in a buffer until it
// is flushed, so the program has to see the failure of the flush before it settles its exit
// status.
TEST(CommandLineTest, WritingHelpOrVersionToAFullDiskFails) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const int status =
        test_support::run_command(shell_quote(builder) + " " + option + " > /dev/full 2>/dev/null")
            .exit_status;
    EXPECT_EQ(status, 1);
  }
}

TEST(CommandLineTest, SampleCdMakerHelpsAndNeverWritesOverAFolder) {
  const Outcome help = run(sample_cd_maker, "--help");
  EXPECT_EQ(help.exit_status, 0);
  // 22 is the length of the expected text, with its final space.
  EXPECT_EQ(first_line(help.out).substr(0, 22), "usage: make-sample-cd ");
  EXPECT_EQ(help.err, "");
  const Outcome bad = run(sample_cd_maker, "--bogus");
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("usage: make-sample-cd "), std::string::npos);

  test_support::TempDir home;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program starts.
  std::ofstream(home.file("letter.txt")) << "keep me";
  const Outcome over = run(sample_cd_maker, shell_quote(home.path()));
  EXPECT_EQ(over.exit_status, 1);
  EXPECT_NE(over.err.find("is not empty"), std::string::npos);
  EXPECT_EQ(read_host_file(home.file("letter.txt")), "keep me");
}

// In-process: the fields each option sets, parsed twice over so that the
// parser's state from one command line never leaks into the next.
TEST(CommandLineTest, OptionsSetTheirFields) {
  // Values are given both after "=" and as the next word, the drive letter "a" is lower case, and
  // "--dry" is short for --dry-run; "--dr" would fit --drive as well.
  const char* argv[] = {"vorka-builder", "--pace=off", "--changer", "manual",
                        "--quiet",       "--mono",     "--floppy",  "a=x.img,,y.img:ro",
                        "--cdrom=D=/cd", "--batch",    "--dry"};
  for (int pass = 0; pass < 2; ++pass) {
    // New in each pass, so a third or fourth drive in the second pass could come from nothing but
    // state the parser kept.
    host::MachineOptions options;
    std::string error;
    // The array has no null pointer after its last word, as the argv of main has, so the count of
    // 11 is what marks the end.
    ASSERT_TRUE(host::parse_command_line(std::size(argv), argv, &options, &error)) << error;
    EXPECT_FALSE(options.pace);
    EXPECT_TRUE(options.changer_manual);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.batch);
    EXPECT_TRUE(options.dry_run);
    EXPECT_FALSE(options.verify);
    EXPECT_EQ(options.adapter, host::AdapterKind::monochrome);
    // An ASSERT, because the lines below index both entries. Drives stand in the order of the
    // command line, here the diskette drive before the CD-ROM drive.
    ASSERT_EQ(options.drives.size(), 2u);
    EXPECT_EQ(options.drives[0].kind, host::DriveOptionKind::floppy);
    EXPECT_EQ(options.drives[0].letter, 'A');
    // The letter and its "=" are taken off and the rest is kept whole: the list is not split here,
    // and the empty place between the commas and the ":ro" both stay.
    EXPECT_EQ(options.drives[0].value, "x.img,,y.img:ro");
    EXPECT_EQ(options.drives[1].kind, host::DriveOptionKind::cdrom);
    EXPECT_EQ(options.drives[1].value, "/cd");
  }
  // Pace and changer are given their other values, each in the spelling the first command line did
  // not use for it; quiet, batch and dry_run are left out and must be false.
  const char* defaults[] = {"vorka-builder", "--changer=auto", "--pace", "on"};
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::parse_command_line(std::size(defaults), defaults, &options, &error)) << error;
  EXPECT_TRUE(options.pace);
  EXPECT_FALSE(options.changer_manual);
  EXPECT_FALSE(options.quiet);
  EXPECT_FALSE(options.batch);
  EXPECT_FALSE(options.dry_run);
}

// A drive letter names the drive only as one letter before "="; without one
// the CD-ROM drive is D:, the diskette drive A: and the hard disk C:.
TEST(CommandLineTest, DriveLettersMayBeLeftOut) {
  struct Case {
    std::vector<const char*> arguments;
    char letter;
    // What stands before the first "=" decides. "b" is one letter and names B:. "./a" and
    // "V1.img:new" are longer, "=x.img" has nothing there and "1" is a digit, so these values stay
    // whole and the option's own default letter applies.
    std::string value;
  } cases[] = {
      {{"--cdrom", "sdk.iso"}, 'D', "sdk.iso"},
      {{"--cdrom=e=/media/cd"}, 'E', "/media/cd"},
      {{"--floppy", "V1.img,V2.img"}, 'A', "V1.img,V2.img"},
      {{"--floppy", "b=V1.img"}, 'B', "V1.img"},
      {{"--floppy", "./a=b/x.img"}, 'A', "./a=b/x.img"},
      {{"--floppy", "V1.img:new=720,V2.img"}, 'A', "V1.img:new=720,V2.img"},
      {{"--floppy", "=x.img"}, 'A', "=x.img"},
      {{"--drive", "work"}, 'C', "work"},
      {{"--drive", "1=x"}, 'C', "1=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + std::string(" ") + c.arguments.back());
    std::vector<const char*> argv{"vorka-builder"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    host::MachineOptions options;
    std::string error;
    ASSERT_TRUE(
        host::parse_command_line(static_cast<int>(argv.size()), argv.data(), &options, &error))
        << error;
    // Stops this test on a wrong count, since drives[0] is read next.
    ASSERT_EQ(options.drives.size(), 1u);
    EXPECT_EQ(options.drives[0].letter, c.letter);
    EXPECT_EQ(options.drives[0].value, c.value);
  }
}

}  // namespace
