// Command lines refused at start, before anything is written: what each
// refusal says to give instead, and names shown safely.
#include "e2e/scripted_run.h"

#include <algorithm>

namespace e2e {
namespace {

// Slips of the command line that are refused at start with what to give
// instead; a CD with no folder to give instead still runs, as the program
// has its own message for it.
TEST_F(EndToEndTest, StartUpRefusalsSayWhatToGive) {
  test_support::make_sample_cd(work.file("parent/cd"));
  fs::create_directories(work.file("empty"));
  const std::string parent = work.file("parent"), missing = work.file("missing.img");
  struct Case {
    std::string arguments;
    int status;
    std::string first_line;  // of standard error
  } cases[] = {
      {"--cdrom " + parent + " --floppy " + all_images(), 2,
       "vorka-builder: --cdrom D=" + parent +
           ": holds no \\WORKSHOP\\VORKA; give --cdrom D=" + parent + "/cd"},
      {"--cdrom " + parent + "/cd/WORKSHOP/VORKA --floppy " + all_images(), 2,
       "vorka-builder: --cdrom D=" + parent +
           "/cd/WORKSHOP/VORKA: holds no \\WORKSHOP\\VORKA; give --cdrom D=" + parent + "/cd"},
      {"--cdrom " + sample.iso + " --floppy " + missing, 2,
       "vorka-builder: --floppy A=" + missing + ": " + missing +
           ": No such file or directory (give FILE:new to create it)"},
      {"--cdrom " + work.file("empty") + " --floppy " + all_images(), 3,
       "vorka-builder: key input ended before the program finished"},
  };
  const std::vector<std::string> before = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run("--pace off " + c.arguments, "d"), c.status);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_EQ(error.substr(0, error.find('\n')), c.first_line);
  }
  // The CD without a folder to give ran, and its report says what it lacks.
  EXPECT_NE(
      read_host_file(work.file("err")).find("\nvorka-builder: D: holds no \\WORKSHOP\\VORKA\n"),
      std::string::npos);
  EXPECT_TRUE(image_bytes() == before);  // nothing was written
}

// The program takes no arguments: words for it are refused, and the keys that
// would have built the diskettes write nothing.
TEST_F(EndToEndTest, ArgumentsBeyondTheOptionsAreRefusedBeforeAnythingIsWritten) {
  const std::vector<std::string> blank = image_bytes();
  const std::string keys = "da " + next_diskette + " " + next_diskette + "  ";
  for (const char* extra : {" extra words", " -- --and more"}) {
    SCOPED_TRACE(extra);
    EXPECT_EQ(run(machine(all_images()) + extra, keys), 2);
    EXPECT_EQ(read_host_file(work.file("out")), "");
    EXPECT_EQ(read_host_file(work.file("err")).substr(0, 35),
              "vorka-builder: unexpected argument ");
    for (size_t i = 0; i < images.size(); ++i)
      EXPECT_TRUE(read_host_file(images[i]) == blank[i]) << images[i];
  }
}

TEST_F(EndToEndTest, SpeakerRecordingNeverReplacesAMediumAndFailsBeforeTheRun) {
  const std::string iso = work.file("cd.iso");  // a copy of its own: a fault would replace it
  fs::copy_file(sample.iso, iso);
  fs::create_hard_link(images[1], work.file("linked.wav"));
  fs::create_directory(work.file("sub"));
  // Folders: a CD folder and folder diskettes, each with a file of its own.
  const std::string cd = work.file("cd"), folders = work.file("f1") + "," + work.file("f2");
  for (const std::string& folder : {cd, work.file("f1"), work.file("f2")}) {
    fs::create_directories(folder + "/DOS");
    std::ofstream(folder + "/DOS/KEEP.TXT") << "kept";
  }
  fs::create_hard_link(cd + "/DOS/KEEP.TXT", work.file("cd-linked.wav"));
  fs::create_directory_symlink(work.file("f2/DOS"), work.file("into-f2"));
  // Links to nothing yet: opening one for writing makes what it names.
  fs::create_symlink(work.file("f2/DOS/NEW.WAV"), work.file("dangling.wav"));
  fs::create_symlink("new.img", work.file("to-new.wav"));
  fs::create_symlink("to-new.wav", work.file("to-to-new.wav"));
  const std::string in_folders =
      "--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(folders);
  const std::string media =
      "--cdrom D=" + shell_quote(iso) + " --floppy A=" + shell_quote(all_images());
  struct Case {
    std::string arguments, message;
  } cases[] = {
      // Inside a folder medium, new or not, by any path: written into it.
      {in_folders + " --speaker-wav " + shell_quote(work.file("f1/DOS/KEEP.TXT")),
       "a file of the folder " + work.file("f1")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("f2/NEW.WAV")),
       "a file of the folder " + work.file("f2")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("into-f2/NEW.WAV")),
       "a file of the folder " + work.file("f2")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("sub/../cd/DOS/NEW.WAV")),
       "a file of the folder " + cd},
      {in_folders + " --speaker-wav " + shell_quote(work.file("cd-linked.wav")),
       "a file of the folder " + cd},
      {in_folders + " --speaker-wav " + shell_quote(work.file("dangling.wav")),
       "a file of the folder " + work.file("f2")},
      {in_folders + " --speaker-wav " + shell_quote(work.file("f1")),
       "the same file as the medium " + work.file("f1")},
      {media + " --speaker-wav " + shell_quote(images[0]),
       "the same file as the medium " + images[0]},
      {media + " --speaker-wav " + shell_quote(work.file("linked.wav")),
       "the same file as the medium " + images[1]},
      {media + " --speaker-wav " + shell_quote(work.file("sub/../cd.iso")),
       "the same file as the medium " + iso},
      // Neither exists yet: the same path is the same file all the same.
      {"--cdrom " + shell_quote(iso) + " --floppy A=" + shell_quote(work.file("new.img")) +
           " --speaker-wav " + shell_quote(work.file("sub/../new.img")),
       "the same file as the medium " + work.file("new.img")},
      {"--cdrom " + shell_quote(iso) + " --floppy A=" + shell_quote(work.file("new.img")) +
           ":new --speaker-wav " + shell_quote(work.file("to-to-new.wav")),
       "the same file as the medium " + work.file("new.img")},
      {media + " --speaker-wav " + shell_quote(work.file("no/such/folder/tone.wav")),
       "No such file or directory"},
      {media + " --speaker-wav " + shell_quote(work.file("sub")), "Is a directory"},
  };
  const std::vector<std::string> kept = {images[0],
                                         images[1],
                                         images[2],
                                         iso,
                                         cd + "/DOS/KEEP.TXT",
                                         work.file("f1/DOS/KEEP.TXT"),
                                         work.file("f2/DOS/KEEP.TXT")};
  std::vector<std::string> before;
  for (const std::string& path : kept) before.push_back(read_host_file(path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, "da "), 2);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_EQ(error.rfind("vorka-builder: --speaker-wav ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(read_host_file(work.file("out")), "");
    size_t i = 0;
    for (const std::string& path : kept)
      EXPECT_TRUE(read_host_file(path) == before[i++]) << path << " was changed";
    EXPECT_FALSE(fs::exists(work.file("new.img")));
    for (const std::string& folder : {cd, work.file("f1"), work.file("f2")}) {
      EXPECT_FALSE(fs::exists(folder + "/NEW.WAV"));
      EXPECT_FALSE(fs::exists(folder + "/DOS/NEW.WAV"));
    }
  }
}

TEST_F(EndToEndTest, BadMachineOptionsStartNothing) {
  const std::string bad[] = {
      "--bogus",
      "--floppy C=x.img",
      "--cdrom D=/no/such/path --floppy A=",
      "--cdrom 1=/tmp --floppy A=",
      "--pace sometimes",
      "--drive C=/tmp --drive c=/tmp",
      "--cdrom " + shell_quote(sample.iso) + " --floppy A=/etc/passwd",
      "--cdrom",
  };
  for (const std::string& options : bad) {
    SCOPED_TRACE(options);
    EXPECT_EQ(run(options, ""), 2);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_EQ(error.substr(0, 14), "vorka-builder:");
    EXPECT_EQ(read_host_file(work.file("out")), "");
  }
  EXPECT_EQ(run("--help", ""), 0);
  EXPECT_NE(read_host_file(work.file("out")).find("--floppy"), std::string::npos);
  EXPECT_EQ(run("--version", ""), 0);
  EXPECT_EQ(read_host_file(work.file("out")).substr(0, 18), "vorka-builder 1.0\n");
}

// A file name may hold terminal controls; standard error shows them escaped,
// at a refusal of the command line, of a medium, and in the report.
TEST_F(EndToEndTest, ControlCharactersInNamesReachStandardErrorEscaped) {
  const std::string odd = "E\x1b]0;title\a\x1b[2Jnew\nline.img";
  const std::string shown = "E\\x1b]0;title\\x07\\x1b[2Jnew\\x0aline.img";
  struct Case {
    std::string arguments, keys;
    int status;
    std::string line;  // the first line on standard error
  } cases[] = {
      {"--mono " + shell_quote(odd), "", 2,
       "vorka-builder: unexpected argument '" + shown + "' (only options are taken)"},
      {machine(work.file(odd)), "da\r\r\r\r", 2,
       "vorka-builder: --floppy A=" + work.file(shown) + ": " + work.file(shown) +
           ": No such file or directory (give FILE:new to create it)"},
      {machine(work.file(odd) + ":new"), "da\r\r\r\r\r\r", 5,
       "vorka-builder: A: " + work.file(shown) + ": 134 files, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, c.keys), c.status);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_EQ(error.substr(0, c.line.size()), c.line);
    EXPECT_EQ(std::count_if(error.begin(), error.end(),
                            [](char c) { return c != '\n' && c >= 0 && c < 0x20; }),
              0);
  }
}

}  // namespace
}  // namespace e2e
