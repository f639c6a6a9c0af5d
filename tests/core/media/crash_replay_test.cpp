// What a crash, a power loss or a pulled diskette can leave of a whole build:
// every write and flush onto the three diskettes recorded, then every state
// they allow rebuilt and checked. None is worse than lost clusters, and every
// file listed holds exactly its bytes from the CD.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "core/media/crash_states.h"
#include "core/media/recording_medium.h"
#include "platform/host/media/fat12_volume.h"
#include "support/fat_image_tools.h"
#include "support/loop_device.h"
#include "support/media_fixtures.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

const std::string complete_run_keys = "da \x1b[1;5S \x1b[1;5S  ";

enum class Kind {
  image_files,
  block_devices,
  rebuilt_images,  // image files holding a build from another CD: every file replaced
};

class CrashReplay : public testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(MediumKinds, CrashReplay,
                         testing::Values(Kind::image_files, Kind::block_devices,
                                         Kind::rebuilt_images),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::image_files     ? "ImageFiles"
                                  : info.param == Kind::block_devices ? "BlockDevices"
                                                                      : "RebuiltImages";
                         });

// The whole program onto the three media, to the end.
void build(const std::string& cd, const std::vector<std::string>& media) {
  test::TestMachine pc(
      {"--cdrom", "D=" + cd, "--floppy", "A=" + media[0] + "," + media[1] + "," + media[2]},
      complete_run_keys);
  ASSERT_EQ(pc.run_program(), 0);
}

TEST_P(CrashReplay, EveryStateABuildCanLeaveIsSoundWithIntactFiles) {
  const std::string& cd = test_support::shared_sample_cd().directory;
  TempDir work;
  std::vector<std::string> images, media;
  std::vector<std::unique_ptr<test_support::LoopDevice>> devices;
  for (int n = 1; n <= 3; ++n) {
    images.push_back(work.file("V" + std::to_string(n) + ".img"));
    ASSERT_TRUE(test_support::make_fat_image(images.back(), 1440));
    media.push_back(images.back());
    if (GetParam() == Kind::block_devices) {
      devices.push_back(std::make_unique<test_support::LoopDevice>(images.back()));
      if (!devices.back()->attached()) GTEST_SKIP() << "no loop devices here";
      media.back() = devices.back()->path();
    }
  }

  test_support::AllowedFiles allowed = test_support::cd_files(cd);
  if (GetParam() == Kind::rebuilt_images) {
    // Each file then holds the other CD's bytes or this one's, never a mix.
    const std::string other = work.file("other-cd");
    test_support::make_sample_cd(other, "", 20);
    build(other, media);
    for (const auto& [path, contents] : test_support::cd_files(other))
      allowed[path].push_back(contents.front());
  }
  test_support::MediumRecorder recorder;
  build(cd, media);
  devices.clear();  // the images hold what the devices were given

  size_t total = 0;
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    const test_support::MediumLog* log = recorder.log(media[disk - 1]);
    ASSERT_NE(log, nullptr);
    // The log is the whole story: played through, it is the diskette made.
    std::string made = log->start;
    for (const test_support::MediumEvent& event : log->events)
      if (!event.flush) made.replace(event.offset, event.bytes.size(), event.bytes);
    ASSERT_TRUE(made == media_fixtures::read_host_file(images[disk - 1]));
    ASSERT_EQ(test_support::crash_state_problems(made, allowed), "");

    int bad = 0;
    const size_t states = test_support::for_each_crash_state(
        *log, 20260102 + disk, 24, [&](const std::string& image, const std::string& how) {
          const std::string problems = test_support::crash_state_problems(image, allowed);
          if (!problems.empty() && ++bad <= 3) ADD_FAILURE() << how << ":\n" << problems;
        });
    EXPECT_EQ(bad, 0);
    total += states;
    std::cout << "disk " << disk << ": " << states << " states checked\n";
  }
  RecordProperty("states", static_cast<int>(total));
  std::cout << total << " states checked in all\n";
}

// A full directory on the medium grows by a cluster linked from its last
// one: one entry of the table changed, in one sector of each copy, once the
// new cluster is durable. An entry that lies across two sectors of the table
// changes in two steps, every state between them sound.
TEST(CrashReplayOfOneChange, AFullDirectoryGrowsWhereverItsLastClusterLies) {
  struct Case {
    const char* what;
    uint32_t last_cluster;
  } cases[] = {
      {"an entry inside one sector", 100},
      {"an odd cluster's entry across two sectors", 341},
      {"an even cluster's entry across two sectors", 682},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const std::string image = work.file("disk.img");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
    test_support::AllowedFiles allowed;
    auto write = [&](host::Volume& volume, const host::DosPath& path, const std::string& data) {
      std::unique_ptr<host::FileWriter> writer;
      ASSERT_EQ(volume.create_file(path, data.size(), {}, &writer), host::FsError::none);
      ASSERT_EQ(writer->write({reinterpret_cast<const uint8_t*>(data.data()), data.size()}),
                host::FsError::none);
      ASSERT_EQ(writer->commit(), host::FsError::none);
      std::string listed = "::";
      for (const std::string& part : path) listed += "/" + part;
      allowed[listed] = {data};
    };
    auto mounted = [&](auto body) {
      std::string message;
      auto floppy = host::FloppyImage::open(image, false, &message);
      ASSERT_NE(floppy, nullptr) << message;
      host::FsError error = host::FsError::none;
      auto volume = host::mount_fat12(*floppy, &error);
      ASSERT_NE(volume, nullptr);
      body(*volume);
      ASSERT_EQ(volume->flush(), host::FsError::none);
    };
    // The clusters before the directory's taken by a file; the directory
    // then filled: "." and ".." and 14 entries.
    mounted([&](host::Volume& volume) {
      write(volume, {"FILLER.BIN"}, media_fixtures::patterned_bytes((c.last_cluster - 2) * 512, 1));
      ASSERT_EQ(volume.make_directory({"DIR"}, {}), host::FsError::none);
      for (int i = 0; i < 14; ++i) write(volume, {"DIR", "E" + std::to_string(i)}, "");
    });
    test_support::MediumRecorder recorder;
    mounted([&](host::Volume& volume) {
      write(volume, {"DIR", "GROWN.BIN"}, media_fixtures::patterned_bytes(3000, 2));
    });
    const test_support::MediumLog* log = recorder.log(image);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(test_support::crash_state_problems(media_fixtures::read_host_file(image), allowed),
              "");
    int bad = 0;
    test_support::for_each_crash_state(
        *log, 7, 200, [&](const std::string& state, const std::string& how) {
          const std::string problems = test_support::crash_state_problems(state, allowed);
          if (!problems.empty() && ++bad <= 3) ADD_FAILURE() << how << ":\n" << problems;
        });
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace
