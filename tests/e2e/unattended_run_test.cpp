// Runs without a person or without writing: --batch, --dry-run and --verify.
#include "e2e/scripted_run.h"

#include <functional>

namespace e2e {
namespace {

// "vorka-builder: disk N of 3: A: IMAGE: F files, B bytes", as --batch says disk n
// was finished on `diskette`, counted by peer tools.
std::string disk_finished_line(const std::string& diskette, int disk, const std::string& cd) {
  // The totals come from the files on the CD, not from the diskette, so the line tells what the
  // build should have copied. Paths ending in a slash are directories and add neither a file nor
  // bytes.
  uint64_t files = 0, bytes = 0;
  for (const std::string& path : test_support::expected_disk_tree(cd, disk))
    if (path.back() != '/') {
      ++files;
      bytes += fs::file_size(test_support::cd_file(cd, path));
    }
  const auto grouped = [](uint64_t number) {
    std::string digits = std::to_string(number), text;
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // 1234567 gets one at i = 1 (6 left) and one at i = 4 (3 left), which gives 1,234,567. Without
    // i > 0, 123 would become ,123.
    for (size_t i = 0; i < digits.size(); ++i)
      text += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + std::string(1, digits[i]);
    return text;
  };
  return "vorka-builder: disk " + std::to_string(disk) + " of 3: A: " + diskette + ": " +
         grouped(files) + " files, " + grouped(bytes) + " bytes\n";
}

TEST_F(EndToEndTest, BatchBuildsThreeDiskettesWithStandardInputAtDevNull) {
  // run() feeds its key file to the program, so the command is put together here instead, with
  // /dev/null as standard input: a build that asked for a key would meet the end of input at once.
  const int status =
      test_support::run_command(shell_quote(builder) + " --batch " + machine(all_images()) +
                                " </dev/null >" + shell_quote(work.file("out")) + " 2>" +
                                shell_quote(work.file("err")))
          .exit_status;
  EXPECT_EQ(status, 0);
  expect_three_good_diskettes();
  EXPECT_EQ(read_host_file(work.file("out")), "");
  std::string finished;
  for (int disk = 1; disk <= 3; ++disk)
    finished += disk_finished_line(images[disk - 1], disk, sample.directory);
  // The whole of standard error is compared, the finished lines in disk order and then the report,
  // so a single extra warning fails the test.
  EXPECT_EQ(read_host_file(work.file("err")), finished + three_disks_report());
}

TEST_F(EndToEndTest, BatchEndsWhereAPersonWouldHaveToAnswer) {
  const std::string no_vorka = work.file("no-vorka");
  fs::create_directory(no_vorka);
  // The status is 3 for a refused answer, 1 for the failure stop and 5 when one image took several
  // disks. A list that starts with a comma has an empty first slot, so drive A begins without a
  // diskette.
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    std::vector<std::string> err_lines;  // in this order on standard error
    std::string out;
  } cases[] = {
      {"a CD without the source directory",
       "--cdrom D=" + shell_quote(no_vorka) + " --floppy A=" + shell_quote(images[0]),
       3,
       {"vorka-builder: Drive Letter for Ostrel's SDK CD: D\n",
        "vorka-builder: Sorry, VORKA Directory can't be found\n",
        "vorka-builder: Press key to continue\n",
        "vorka-builder: --batch: the answer D was refused (the program asked again)\n"},
       ""},
      {"no diskette in the drive",
       machine("," + images[0]),
       3,
       {"vorka-builder: Enter Drive Letter to copy files to: A\n",
        "vorka-builder: Sorry, drive is not ready\n", "vorka-builder: Press any key to continue\n",
        "vorka-builder: --batch: the answer A was refused (the program asked again)\n"},
       ""},
      {"a write-protected diskette: Fail, then the failure stop",
       machine(images[0] + ":ro"),
       1,
       {"vorka-builder: Write protect error writing drive A\n",
        "vorka-builder: Abort, Retry, Fail? F\n"},
       "ERROR\r\n"},
      {"one image for three disks",
       machine(images[0]),
       5,
       {disk_finished_line(images[0], 1, sample.directory),
        "vorka-builder: warning: A: " + images[0] + " got the writes of disks 1, 2 and 3"},
       ""},
  };
  // The last case builds on images[0], so the bytes are kept here and put back before each case;
  // no case sees what another one wrote.
  const std::vector<std::string> blank = image_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(blank);
    EXPECT_EQ(run("--batch " + c.arguments, ""), c.status);
    const std::string err = read_host_file(work.file("err"));
    // Each search starts behind the previous match, which enforces the order while letting other
    // lines stand between. A line that is not found leaves the position alone, so the lines after
    // it are still checked.
    size_t at = 0;
    for (const std::string& line : c.err_lines) {
      const size_t found = err.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << err;
      if (found != std::string::npos) at = found + line.size();
    }
    // Just the first c.out.size() bytes are compared: the write-protect case needs its output to
    // open with the seven bytes of "ERROR\r\n", whatever follows them.
    EXPECT_EQ(read_host_file(work.file("out")).substr(0, c.out.size()), c.out);
  }
}

TEST_F(EndToEndTest, DryRunWritesNothingAndListsWhatEachDisketteWouldHold) {
  const std::string folder = work.file("folder"), made = work.file("NEW.img");
  fs::create_directory(folder);
  std::ofstream(folder + "/KEEP.TXT") << "kept";
  const std::string built = work.file("BUILT.img");  // a diskette holding a build already
  ASSERT_TRUE(test_support::make_fat_image(built, 1440));
  // A real build, which puts disk 1 on BUILT.img: the dry runs over that image then have old files
  // to leave as they are.
  ASSERT_EQ(run("--batch " + machine(built + "," + images[1] + "," + images[2]), ""), 0);
  struct Case {
    const char* what;
    std::vector<std::string> diskettes;  // for disks 1 to 3
    std::string keys;
  } cases[] = {
      {"blank images, unattended", {images[0], images[1], images[2]}, ""},
      {"an image built before, a folder and one to make", {built, folder, made + ":new"}, ""},
      {"by keys, without --batch", {images[0], images[1], images[2]}, "da\r\r\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> before;
    for (const std::string& image : {images[0], images[1], images[2], built})
      before.push_back(read_host_file(image));
    const std::string list = c.diskettes[0] + "," + c.diskettes[1] + "," + c.diskettes[2];
    // A case without keys runs with --batch; one with keys answers the questions itself, so both
    // ways through the program are held to the same report.
    EXPECT_EQ(
        run(std::string(c.keys.empty() ? "--batch " : "") + "--dry-run " + machine(list), c.keys),
        0);
    size_t n = 0;
    // The images must come in the same order as when `before` was filled, since n pairs them by
    // position.
    for (const std::string& image : {images[0], images[1], images[2], built})
      EXPECT_TRUE(read_host_file(image) == before[n++]) << image << " changed";
    EXPECT_FALSE(fs::exists(made));
    // The folder started with KEEP.TXT alone, so a count of one shows that no file or directory
    // was added to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    const std::string report = read_host_file(work.file("err"));
    for (int disk = 1; disk <= 3; ++disk) {
      // The report names the medium without its ":new" option. When there is no such option, rfind
      // gives npos and substr keeps the whole name.
      const std::string name = c.diskettes[disk - 1].substr(0, c.diskettes[disk - 1].rfind(":new"));
      for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk)) {
        if (path.back() == '/') continue;
        std::string dos_path = path.substr(2);
        std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
        // The comma after the path ends the name, so a longer name that begins the same way cannot
        // match. The byte count behind it is not compared.
        const std::string line = "vorka-builder: dry run: A: " + name + ": " + dos_path + ", ";
        EXPECT_NE(report.find(line), std::string::npos) << line;
      }
    }
    // The folder's own file is on its diskette in memory.
    EXPECT_EQ(report.find("vorka-builder: dry run: A: " + folder + ": \\KEEP.TXT, 4 bytes\n") !=
                  std::string::npos,
              c.diskettes[1] == folder)
        << report;
    EXPECT_NE(report.find("vorka-builder: dry run: nothing was written to any diskette\n"),
              std::string::npos);
  }
  // Write-protected, its copy is too: the run fails as the real one would.
  for (const std::string& protected_medium :
       {folder + ":ro", images[0] + ":ro", made + ":new:ro"}) {
    SCOPED_TRACE(protected_medium);
    // A single medium is enough here, as the run already fails at the first write, with the same
    // status 1 and message as a real run on a write-protected diskette.
    EXPECT_EQ(run("--batch --dry-run " + machine(protected_medium), ""), 1);
    EXPECT_NE(read_host_file(work.file("err"))
                  .find("vorka-builder: Write protect error writing drive A\n"),
              std::string::npos);
  }
}

TEST_F(EndToEndTest, VerifyTellsACorrectSetFromAChangedOne) {
  ASSERT_EQ(run("--batch " + machine(all_images()), ""), 0);
  // This copy of the finished set is the starting point of each case. It is taken before the
  // folders are built, which leaves the images as they are.
  const std::vector<std::string> built = image_bytes();
  const std::string folders = work.file("f1") + "," + work.file("f2") + "," + work.file("f3");
  for (const char* name : {"f1", "f2", "f3"}) fs::create_directory(work.file(name));
  ASSERT_EQ(run("--batch " + machine(folders), ""), 0);
  // Despite its name, this is the common start of the lines about one diskette, also of the one
  // that says it holds its disk exactly.
  const std::string unlike = "vorka-builder: verify: A: ";
  struct Case {
    const char* what;
    std::string floppies;
    // Called after the images are put back and before --verify runs. An ASSERT inside such a
    // function leaves that function alone, not the test.
    std::function<void()> change;
    int status;
    std::vector<std::string> found;  // lines of standard error
  } cases[] = {
      {"the set as built",
       all_images(),
       [] {},
       0,
       {unlike + images[1] + ": holds disk 2 exactly, 7 files byte for byte\n",
        "vorka-builder: verify: every diskette holds exactly its disk\n"}},
      {"folders as built",
       folders,
       [] {},
       0,
       {"vorka-builder: verify: every diskette holds exactly its disk\n"}},
      {"a file changed",
       all_images(),
       [&] {
         // The runs in this test pass no keys, so run() has left the "keys" file empty, and
         // FILES02.DAT is replaced by a file of no bytes. The option -o overwrites without a
         // question.
         ASSERT_EQ(test_support::run_mtools("mcopy -o -i " + shell_quote(images[1]) + " " +
                                            shell_quote(work.file("keys")) + " ::/FILES02.DAT"),
                   0);
       },
       6,
       {unlike + images[1] + ": different bytes \\FILES02.DAT\n"}},
      {"a file gone and one more",
       all_images(),
       [&] {
         ASSERT_EQ(
             test_support::run_mtools("mdel -i " + shell_quote(images[0]) + " ::/INSTALL.EXE"), 0);
         // MORE is a directory, which is why the expected line ends in a backslash after its name.
         ASSERT_EQ(test_support::run_mtools("mmd -i " + shell_quote(images[2]) + " ::/MORE"), 0);
       },
       6,
       {unlike + images[0] + ": missing \\INSTALL.EXE\n",
        unlike + images[2] + ": extra \\MORE\\\n"}},
      {"the diskettes in another order",
       images[1] + "," + images[0] + "," + images[2],
       [] {},
       6,
       {unlike + images[1] + ": missing \\FILES01.DAT\n",
        unlike + images[0] + ": extra \\FILES01.DAT\n"}},
      {"one diskette for every disk",
       images[0],
       [] {},
       6,
       {unlike + images[0] + ": the build put disks 1, 2 and 3 on it, one too many\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(built);
    c.change();
    // Taken after the change, so the comparison below shows what --verify itself did to the images
    // and not what the case did.
    const std::vector<std::string> before = image_bytes();
    EXPECT_EQ(run("--batch --verify " + machine(c.floppies), ""), c.status);
    // Comparing inside EXPECT_TRUE keeps the bytes of whole diskettes out of the failure message.
    EXPECT_TRUE(image_bytes() == before) << "verify wrote to a diskette";
    const std::string err = read_host_file(work.file("err"));
    for (const std::string& line : c.found)
      EXPECT_NE(err.find(line), std::string::npos) << line << " in\n" << err;
  }
}

}  // namespace
}  // namespace e2e
