// Every kind of medium under the built program: images, loop devices standing
// in for real diskettes, folders, CD trees of every shape, and the media
// refused at start, left untouched.
#include "e2e/scripted_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "support/fat_image_editor.h"
#include "support/loop_device.h"
#include "support/tmux_session.h"

namespace e2e {
namespace {

TEST_F(EndToEndTest, UnusableMediaAreRefusedBeforeAnythingStarts) {
  const std::string written = images[1];
  ASSERT_EQ(test_support::run_mtools("mmd -i " + shell_quote(written) + " ::/KEEP"), 0);
  const std::string zeros = work.file("zeros.img"), odd = work.file("odd.img");
  const std::string small = work.file("160.img"), double_sided = work.file("320.img");
  for (const auto& [path, bytes] : {std::pair{zeros, 1474560}, std::pair{odd, 1000000}}) {
    std::ofstream{path};
    fs::resize_file(path, bytes);
  }
  ASSERT_TRUE(test_support::make_fat_image(small, 160));
  ASSERT_TRUE(test_support::make_fat_image(double_sided, 320));
  const std::string sizes = "180 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB or 2.88 MB";
  struct Case {
    std::string floppies, message;
  } cases[] = {
      {written + ":new", written +
                             ": exists and is not a blank diskette image; \":new\" never writes "
                             "over a file (delete it, or give it without \":new\")"},
      {zeros, zeros + ": not formatted: format it with \"mkfs.fat " + zeros +
                  "\", or delete it and give " + zeros + ":new"},
      {odd,
       odd + ": 1000000 bytes is not a standard diskette size; the sizes accepted are " + sizes},
      {small, small +
                  ": a 160 KB diskette has 8 sectors a track and never passes the diskette "
                  "test; the sizes that work are " +
                  sizes},
      {double_sided, double_sided +
                         ": a 320 KB diskette has 8 sectors a track and never passes "
                         "the diskette test; the sizes that work are " +
                         sizes},
      {images[0] + "," + work.file("made.img") + ":new=100",
       work.file("made.img") + ": cannot make a diskette of 100 KB; the sizes are " + sizes},
      {work.path() + ":new", work.path() + ": a folder; \":new\" makes diskette image files"},
      {work.file("made.img") + ":new," + odd,  // what it made is taken back
       odd + ": 1000000 bytes is not a standard diskette size; the sizes accepted are " + sizes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floppies);
    std::map<std::string, std::string> before;
    for (const fs::directory_entry& file : fs::directory_iterator(work.path()))
      if (file.is_regular_file()) before[file.path()] = read_host_file(file.path());
    EXPECT_EQ(run(machine(c.floppies), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_host_file(work.file("err")),
              "vorka-builder: --floppy A=" + c.floppies + ": " + c.message + "\n");
    EXPECT_EQ(read_host_file(work.file("out")), "");
    before.erase(work.file("err"));
    before.erase(work.file("keys"));
    for (const auto& [path, contents] : before) EXPECT_EQ(read_host_file(path), contents) << path;
  }
  EXPECT_FALSE(fs::exists(work.file("made.img")));
  // Whatever stops the machine after the diskette drive made its image.
  const std::string made = work.file("made.img") + ":new";
  for (const std::string& refused :
       {"--cdrom D=" + work.file("no-cd") + " --floppy A=" + made,
        machine(made) + " --floppy B=" + made,
        machine(made) + " --speaker-wav " + work.file("no/such/folder.wav")}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(run(refused, ""), 2);
    EXPECT_FALSE(fs::exists(work.file("made.img")));
  }
  // One image in both drives, by another path, is named as such.
  fs::create_symlink(images[2], work.file("link.img"));
  EXPECT_EQ(run(machine(images[2]) + " --floppy B=," + work.file("link.img"), ""), 2);
  EXPECT_EQ(read_host_file(work.file("err")),
            "vorka-builder: --floppy B=," + work.file("link.img") + ": " + work.file("link.img") +
                ": the same medium as " + images[2] + " of --floppy A=" + images[2] +
                "; a diskette is in one drive at a time\n");
}

// The diskettes are the same bytes (but for the times of their entries)
// whatever the CD is and whatever holds the diskettes: image files, or loop
// devices over them standing in for diskettes in a USB drive.
TEST_F(EndToEndTest, EveryKindOfMediumGetsTheSameDiskettes) {
  const std::string keys = "da " + next_diskette + " " + next_diskette + "  ";
  const std::vector<std::string> blank = image_bytes();
  std::vector<std::string> reference;
  ASSERT_EQ(run(machine(all_images()), keys), 0);
  for (const std::string& image : images)
    reference.push_back(test_support::image_without_entry_times(image));
  expect_three_good_diskettes();

  struct Case {
    const char* what;
    bool cd_folder;
    bool block_devices;
  } cases[] = {
      {"CD folder onto image files", true, false},
      {"CD image onto block devices", false, true},
      {"CD folder onto block devices", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_image_bytes(blank);
    {
      std::vector<std::unique_ptr<test_support::LoopDevice>> devices;
      std::string floppies = all_images();
      if (c.block_devices) {
        floppies.clear();
        for (const std::string& image : images) {
          devices.push_back(std::make_unique<test_support::LoopDevice>(image));
          if (!devices.back()->attached()) GTEST_SKIP() << "no loop devices here";
          floppies += (floppies.empty() ? "" : ",") + devices.back()->path();
        }
      }
      const std::string cd = c.cd_folder ? sample.directory : sample.iso;
      EXPECT_EQ(run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(floppies), keys),
                0);
    }
    expect_three_good_diskettes();
    for (size_t i = 0; i < images.size(); ++i)
      EXPECT_TRUE(test_support::image_without_entry_times(images[i]) == reference[i])
          << images[i] << " differs";
  }
}

TEST_F(EndToEndTest, RealDisketteRecipeOverALoopDevice) {
  // The diskette formatted in its drive as the README says, then the device
  // listed once per diskette, and given once: opened, locked and read afresh
  // at each change without locking itself out. Nobody changes the diskette
  // here: the first key at each wait between disks is held, the second
  // writes on, and the report warns of it.
  for (int listed : {3, 1}) {
    SCOPED_TRACE(listed);
    fs::remove(images[0]);
    std::ofstream{images[0]};
    fs::resize_file(images[0], 1474560);
    const test_support::LoopDevice device(images[0]);
    if (!device.attached()) GTEST_SKIP() << "no loop devices here";
    ASSERT_EQ(test_support::run_command("mkfs.fat " + shell_quote(device.path()) + " >/dev/null")
                  .exit_status,
              0);
    std::string floppies = device.path();
    for (int more = 1; more < listed; ++more) floppies += "," + device.path();
    EXPECT_EQ(run(machine(floppies), "da\r\r\r\r\r\r"), 5);
    const std::string report = read_host_file(work.file("err"));
    EXPECT_EQ(report.find("in use"), std::string::npos) << report;
    EXPECT_NE(report.find("warning: A: " + device.path() + " got the writes of disks 1, 2 and 3"),
              std::string::npos)
        << report;
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    const std::vector<std::string> tree = test_support::mtools_tree(images[0]);
    for (int disk = 1; disk <= 3; ++disk)
      for (const std::string& path : test_support::expected_disk_tree(sample.directory, disk))
        EXPECT_TRUE(std::binary_search(tree.begin(), tree.end(), path)) << path;
  }
}

// A diskette whose file system fsck.fat would repair is refused before
// anything is written, however it is damaged (the nested cross-links once
// took time doubling with each level); one that only has lost clusters, as a
// crash leaves it, is built on and the report says so.
TEST_F(EndToEndTest, DamagedDisketteIsRefusedUntouchedAndLostClustersAreNoted) {
  std::ofstream(work.file("a.txt")) << std::string(3000, 'a');
  std::ofstream(work.file("b.txt")) << std::string(1000, 'b');
  ASSERT_EQ(test_support::run_mtools("mcopy -i " + shell_quote(images[1]) + " " +
                                     shell_quote(work.file("a.txt")) + " " +
                                     shell_quote(work.file("b.txt")) + " ::/"),
            0);
  const std::string crafted = work.file("crafted.img");
  test_support::make_nested_directories_image(crafted, 30, true);
  {
    test_support::FatImageEditor editor(images[1]);
    editor.set_fat(editor.chain("B.TXT").back(), editor.chain("A.TXT").back());
    editor.save();
  }
  struct Case {
    std::string floppies, damaged, damage;
  } cases[] = {
      {all_images(), images[1], "\\B.TXT shares clusters with \\A.TXT"},
      {images[0] + "," + crafted, crafted,
       "\\L0\\X1: the directory \\L0\\L1 reached a second time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floppies);
    const std::string before = read_host_file(c.damaged);
    EXPECT_EQ(run(machine(c.floppies), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_host_file(work.file("err")), "vorka-builder: --floppy A=" + c.floppies + ": " +
                                                    c.damaged + ": damaged: " + c.damage +
                                                    "; run \"fsck.fat -a " + c.damaged +
                                                    "\" to repair it, or use another diskette\n");
    EXPECT_TRUE(read_host_file(c.damaged) == before) << c.damaged << " was changed";
  }

  ASSERT_TRUE(blank_images());
  {
    test_support::FatImageEditor editor(images[0]);
    const uint16_t start = static_cast<uint16_t>(editor.cluster_count() - 3);
    editor.set_fat(start, start + 1);
    editor.set_fat(start + 1, 0xFFF);
    editor.save();
  }
  EXPECT_EQ(run(machine(all_images()), "da\r\r\r\r"), 0);
  const std::string report = read_host_file(work.file("err"));
  EXPECT_NE(report.find("A: " + images[0] + ": "), std::string::npos) << report;
  EXPECT_NE(
      report.find(
          " bytes free; 2 lost clusters (1024 bytes), as an interrupted write leaves: fsck.fat -a "
          "frees them\n"),
      std::string::npos)
      << report;
  EXPECT_EQ(test_support::mtools_tree(images[0]),
            test_support::expected_disk_tree(sample.directory, 1));
}

// A loop device over an image is that image: listed with it, it shares its
// medium (so the report tells what each image holds); given to the other
// drive or named as the recording it is refused; and a run given one of the
// two names is refused while another run has the other.
TEST_F(EndToEndTest, ALoopDeviceIsTheImageItReadsAndWrites) {
  const test_support::LoopDevice device(images[0]);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string loop = device.path();
  const std::vector<std::string> blank = image_bytes();
  for (const std::string& floppies :
       {images[0] + "," + loop + "," + images[2], loop + "," + images[1] + "," + images[0]}) {
    SCOPED_TRACE(floppies);
    put_image_bytes(blank);  // in place: the device stays over the same file
    ASSERT_EQ(test_support::run_command("blockdev --flushbufs " + shell_quote(loop)).exit_status,
              0);
    run(machine(floppies), "da\r\r\r\r");
    // One line for each image, under the name it was first listed by, and
    // what the line counts is what the image holds.
    const std::string report = read_host_file(work.file("err"));
    size_t lines = 0;
    for (const std::string& image : images) {
      const std::string name = image == images[0] && floppies.rfind(loop, 0) == 0 ? loop : image;
      const size_t line = report.find("A: " + name + ": ");
      if (line == std::string::npos) continue;
      ++lines;
      size_t files = 0;
      for (const std::string& path : test_support::mtools_tree(image))
        files += path.back() == '/' ? 0 : 1;
      EXPECT_EQ(report.compare(line + name.size() + 5, std::to_string(files).size() + 6,
                               std::to_string(files) + " files"),
                0)
          << image << " holds " << files << " files; " << report;
    }
    EXPECT_EQ(lines, 2u) << report;
  }

  struct Case {
    std::string arguments, message;
  } cases[] = {
      {machine(images[0]) + " --floppy B=" + loop, "--floppy B=" + loop + ": " + loop +
                                                       ": the same medium as " + images[0] +
                                                       " of --floppy A=" + images[0]},
      {machine(loop) + " --speaker-wav " + shell_quote(images[0]),
       "--speaker-wav " + images[0] + ": the same file as the medium " + loop},
      {machine(images[1]) + " --speaker-wav " + loop + " --floppy B=" + images[0],
       "--speaker-wav " + loop + ": the same file as the medium " + images[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string before = read_host_file(images[0]);
    EXPECT_EQ(run(c.arguments, "da\r\r\r\r"), 2);
    EXPECT_NE(read_host_file(work.file("err")).find(c.message), std::string::npos)
        << read_host_file(work.file("err"));
    EXPECT_TRUE(read_host_file(images[0]) == before);
  }

  for (const auto& [first, second] : {std::pair{images[0], loop}, std::pair{loop, images[0]}}) {
    SCOPED_TRACE(first + " then " + second);
    test_support::TmuxSession running(shell_quote(builder) + " --pace off " + machine(first));
    ASSERT_TRUE(running.wait_for("Drive Letter"));
    EXPECT_EQ(run(machine(second), "da\r\r\r\r"), 2);
    EXPECT_EQ(read_host_file(work.file("err")), "vorka-builder: --floppy A=" + second + ": " +
                                                    second + " is in use by another program\n");
    running.send_keys("C-c", false);
    EXPECT_TRUE(running.wait_for_end());
  }
}

// A CD is read-only: a folder diskette that is its folder, lies inside it or
// holds it, by whatever path, is refused before a key is read, and the CD
// stays as it was.
TEST_F(EndToEndTest, AFolderDisketteAndTheCdOneInsideTheOtherAreRefused) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  auto listing = [&cd] {
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cd))
      paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string> before = listing();
  for (const std::string& folder : {cd, cd + "/WORKSHOP/VORKA/", work.file("cd/../cd/WORKSHOP")}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(
        run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(folder), "da\r\r\r\r"),
        2);
    EXPECT_EQ(read_host_file(work.file("err")),
              "vorka-builder: --floppy A=" + folder + ": " + folder +
                  ": a folder of the CD of --cdrom D=" + cd + ", which is read-only\n");
    EXPECT_EQ(listing(), before);
  }
  fs::create_directory(work.file("f1"));
  fs::create_directory_symlink(cd, work.file("link-to-cd"));
  for (const auto& [cd_folder, folder] :
       {std::pair{cd + "/WORKSHOP/VORKA", cd}, std::pair{cd + "/WORKSHOP", work.path()},
        std::pair{cd + "/WORKSHOP", work.file("link-to-cd")},
        std::pair{work.file("link-to-cd/WORKSHOP"), cd + "/"}}) {
    SCOPED_TRACE(cd_folder + " in " + folder);
    EXPECT_EQ(run("--cdrom D=" + shell_quote(cd_folder) +
                      " --floppy A=" + shell_quote(work.file("f1")) + "," + shell_quote(folder),
                  "da\r\r\r\r"),
              2);
    EXPECT_EQ(read_host_file(work.file("err")),
              "vorka-builder: --floppy A=" + work.file("f1") + "," + folder + ": " + folder +
                  ": holds the CD of --cdrom D=" + cd_folder + ", which is read-only\n");
    EXPECT_EQ(listing(), before);
  }
}

// A folder diskette that holds another diskette of the lists, a folder or an
// image, would carry that diskette's files too: refused before anything is
// written. The same folder listed twice is one diskette, as ever.
TEST_F(EndToEndTest, AFolderDisketteHoldingAnotherDisketteIsRefused) {
  const std::string set = work.file("set");
  fs::create_directories(set + "/d2");
  fs::create_directories(work.file("d3"));
  fs::create_directory_symlink(set, work.file("link-to-set"));
  for (const auto& [option, holder, held] :
       {std::tuple{"--floppy A=" + set + "/," + set + "/d2/," + work.file("d3") + "/", set + "/",
                   set + "/d2/"},
        std::tuple{"--floppy A=" + set + "/d2/," + set + "/", set + "/", set + "/d2/"},
        std::tuple{"--floppy A=" + set + " --floppy B=" + work.file("link-to-set/NEW.IMG") + ":new",
                   set, work.file("link-to-set/NEW.IMG")}}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(run("--cdrom D=" + shell_quote(sample.iso) + " " + option, "da\r\r\r\r"), 2);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_NE(error.find(": " + holder + ": holds " + held + ", another diskette"),
              std::string::npos)
        << error;
    EXPECT_TRUE(fs::is_empty(set + "/d2"));
    EXPECT_FALSE(fs::exists(set + "/NEW.IMG"));
    EXPECT_FALSE(fs::exists(set + "/DOS"));
  }
  EXPECT_EQ(run("--batch --cdrom D=" + shell_quote(sample.iso) + " --floppy A=" + work.file("d3") +
                    "," + work.file("d3") + "/",
                ""),
            5);  // one diskette given twice: both disks on it, and no refusal
}

// The same folder mounted a second time (mount --bind) is the same folder:
// a folder diskette inside the CD's second mount, or holding it, is refused.
TEST_F(EndToEndTest, AFolderDisketteAndTheCdOneInsideTheOtherAreRefusedThroughASecondMount) {
  if (test_support::run_command("unshare -rm true 2>/dev/null").exit_status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  const std::string cd = work.file("cd"), again = work.file("again");
  test_support::make_sample_cd(cd);
  fs::create_directory(again);
  auto files = [&cd] {
    size_t count = 0;
    for (auto entry = fs::recursive_directory_iterator(cd);
         entry != fs::recursive_directory_iterator(); ++entry)
      ++count;
    return count;
  };
  const size_t before = files();
  for (const auto& [cd_folder, folder, message] :
       {std::tuple{cd, again + "/WORKSHOP/", ": a folder of the CD of --cdrom D=" + cd},
        std::tuple{again + "/WORKSHOP", cd + "/",
                   ": holds the CD of --cdrom D=" + again + "/WORKSHOP"}}) {
    SCOPED_TRACE(cd_folder + " and " + folder);
    std::ofstream(work.file("keys"), std::ios::binary) << "da\r\r\r\r";
    const std::string script =
        "mount --bind " + shell_quote(cd) + " " + shell_quote(again) + " && exec " +
        shell_quote(builder) + " --cdrom D=" + shell_quote(cd_folder) +
        " --floppy A=" + shell_quote(folder) + " < " + shell_quote(work.file("keys")) + " > " +
        shell_quote(work.file("out")) + " 2> " + shell_quote(work.file("err"));
    EXPECT_EQ(test_support::run_command("unshare -rm sh -c " + shell_quote(script)).exit_status, 2);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_NE(error.find(folder + message + ", which is read-only\n"), std::string::npos) << error;
    EXPECT_EQ(files(), before);
  }
}

// Names that are no 8.3 names reach the diskette under their short names, a
// link inside the CD is followed, and what cannot be copied is named on
// standard error, at start and at the end, with --quiet too.
TEST_F(EndToEndTest, ACdFolderWithNamesDosCannotHoldIsCopiedWholeAndWhatIsLeftOutIsNamed) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  const std::string lib = cd + "/WORKSHOP/VORKA/VELKORA/LIB";
  const std::map<std::string, std::string> copied = {{"LongFileName.txt", "LONGFI~1.TXT"},
                                                     {"name with space.c", "NAMEWI~1.C"},
                                                     {"a.b.c", "AB~1.C"},
                                                     {"link.h", "LINK.H"}};
  for (const char* name : {"LongFileName.txt", "name with space.c", "a.b.c"})
    std::ofstream(lib + "/" + name) << "the file " << name;
  fs::create_symlink("../INCLUDE/INCLUDE.TXT", lib + "/link.h");
  std::ofstream(work.file("outside.h")) << "not on the CD";
  fs::create_symlink(work.file("outside.h"), lib + "/out.h");
  fs::create_symlink("missing.h", lib + "/gone.h");
  for (const std::string& quiet : {std::string(), std::string(" --quiet")}) {
    SCOPED_TRACE(quiet);
    ASSERT_TRUE(blank_images());
    EXPECT_EQ(
        run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(all_images()) + quiet,
            "da\r\r\r\r"),
        0);
    const std::string error = read_host_file(work.file("err"));
    for (const std::string& line :
         {std::string("gone.h: a symbolic link that leads nowhere, not followed"),
          std::string("out.h: a symbolic link that leads out of the folder, not followed")}) {
      EXPECT_NE(error.find("vorka-builder: D: " + lib + "/" + line + "\n"), std::string::npos)
          << error;
      // And at start, before anything else the run says.
      EXPECT_LT(error.find("vorka-builder: warning: D: " + lib + "/" + line + "\n"),
                error.find("vorka-builder: D: "))
          << error;
    }
    EXPECT_EQ(error.rfind("vorka-builder: warning: D: ", 0), 0u) << error;
    EXPECT_EQ(test_support::fsck_findings(images[0]), "");
    const std::vector<std::string> tree = test_support::mtools_tree(images[0]);
    for (const auto& [host_name, dos_name] : copied) {
      EXPECT_NE(std::find(tree.begin(), tree.end(), "::/VELKORA/LIB/" + dos_name), tree.end())
          << dos_name;
      EXPECT_EQ(test_support::mtools_read(images[0], "::/VELKORA/LIB/" + dos_name),
                read_host_file(lib + "/" + host_name));
    }
  }
}

// A directory of the plan that is a link to a folder elsewhere on the CD is
// copied as the folder.
TEST_F(EndToEndTest, APlanDirectoryThatIsALinkInsideTheCdIsCopied) {
  const std::string cd = work.file("cd");
  test_support::make_sample_cd(cd);
  const std::string lib = cd + "/WORKSHOP/VORKA/VELKORA/LIB";
  fs::rename(lib, cd + "/WORKSHOP/LIBRARY");
  fs::create_symlink("../../LIBRARY", lib);
  EXPECT_EQ(run("--cdrom D=" + shell_quote(cd) + " --floppy A=" + shell_quote(all_images()),
                "da\r\r\r\r"),
            0)
      << read_host_file(work.file("err"));
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    EXPECT_EQ(test_support::fsck_findings(images[disk - 1]), "");
    EXPECT_EQ(test_support::mtools_tree(images[disk - 1]),
              test_support::expected_disk_tree(cd, disk));
    EXPECT_EQ(test_support::files_unlike_cd(images[disk - 1], cd), std::vector<std::string>{});
  }
}

// On a read-only host file system a folder diskette is a write-protected
// diskette, as an image there is: the critical-error prompt, and Abort.
TEST_F(EndToEndTest, AFolderDisketteOnAReadOnlyFileSystemIsWriteProtected) {
  if (test_support::run_command("unshare -rm true 2>/dev/null").exit_status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  const std::string mounted = work.file("ro");
  fs::create_directory(mounted);
  for (const std::string& medium : {mounted + "/folder/", mounted + "/a.img"}) {
    SCOPED_TRACE(medium);
    std::ofstream(work.file("keys"), std::ios::binary) << "da a";
    const std::string script =
        "mount -t tmpfs tmpfs " + shell_quote(mounted) + " && mkdir " +
        shell_quote(mounted + "/folder") + " && cp " + shell_quote(images[0]) + " " +
        shell_quote(mounted + "/a.img") + " && mount -o remount,ro " + shell_quote(mounted) +
        " && exec " + shell_quote(builder) + " --cdrom D=" + shell_quote(sample.iso) +
        " --floppy A=" + shell_quote(medium) + " < " + shell_quote(work.file("keys")) + " > " +
        shell_quote(work.file("out")) + " 2> " + shell_quote(work.file("err"));
    EXPECT_EQ(test_support::run_command("unshare -rm sh -c " + shell_quote(script)).exit_status, 4);
    const std::string error = read_host_file(work.file("err"));
    EXPECT_NE(error.find("Write protect error writing drive A\nAbort, Retry, Fail?\n"),
              std::string::npos)
        << error;
  }
}

// A block device the kernel holds read-only (a write-protected diskette, here
// a loop device attached read-only) is a write-protected diskette: its prompt,
// again at each Retry while it stays so, and nothing written.
TEST_F(EndToEndTest, AReadOnlyBlockDeviceIsAWriteProtectedDiskette) {
  const test_support::LoopDevice device(images[0], true);
  if (!device.attached()) GTEST_SKIP() << "no loop devices here";
  const std::string blank = read_host_file(images[0]);
  struct Case {
    const char* what;
    std::string options, keys;
    size_t prompts;
  } cases[] = {
      {"unattended: Fail", "--batch ", "", 1},
      {"Retry, then Fail", "", "da rf", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.options + machine(device.path()), c.keys), c.options.empty() ? 3 : 1);
    const std::string error = read_host_file(work.file("err"));
    size_t prompts = 0;
    for (size_t at = 0;
         (at = error.find("Write protect error writing drive A\n", at)) != std::string::npos; ++at)
      ++prompts;
    EXPECT_EQ(prompts, c.prompts) << error;
    EXPECT_EQ(error.find("Write fault"), std::string::npos) << error;
    EXPECT_TRUE(read_host_file(images[0]) == blank);
  }
}

// ":new" and ":ro" together, in either order, make a blank image that stays
// blank: the diskette is write-protected.
TEST_F(EndToEndTest, NewAndReadOnlyInEitherOrderMakeAWriteProtectedBlankImage) {
  for (const char* suffixes : {":new:ro", ":ro:new", ":new=720:ro", ":ro:new=720"}) {
    SCOPED_TRACE(suffixes);
    const std::string made = work.file("made.img");
    fs::remove(made);
    EXPECT_EQ(run(machine(made + suffixes), "da a"), 4);  // "Write protect error": Abort
    EXPECT_EQ(test_support::fsck_findings(made), "");
    EXPECT_EQ(test_support::mtools_tree(made), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(made + ":ro"));
  }
}

TEST_F(EndToEndTest, ASecondRunOnTheSameImageStopsBeforeWriting) {
  test_support::TmuxSession first(shell_quote(builder) + " --pace off " + machine(images[0]));
  ASSERT_TRUE(first.wait_for("Drive Letter"));
  EXPECT_EQ(run(machine(images[0]), "da "), 2);
  EXPECT_NE(read_host_file(work.file("err")).find("in use"), std::string::npos);
  first.send_keys("C-c", false);
}

}  // namespace
}  // namespace e2e
