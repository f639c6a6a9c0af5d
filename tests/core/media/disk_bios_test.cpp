// The disk BIOS over diskette images, folders and empty drives.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/diskette.h"
#include "support/fat_image_tools.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using test::TestMachine;
using test_support::TempDir;

uint8_t status_of(uint16_t result) { return static_cast<uint8_t>(result >> 8); }

DiskRequest request(uint16_t unit, uint16_t track = 1, uint16_t sector = 2, uint16_t count = 8,
                    uint16_t head = 0) {
  DiskRequest r{};
  r.drive = unit;
  r.head = head;
  r.track = track;
  r.sector = sector;
  r.count = count;
  return r;
}

TEST(DiskBios, ChangeLineThenReadyAndOutOfRangeSectors) {
  TempDir dir;
  const std::string image = dir.file("a.img");
  ASSERT_TRUE(test_support::make_fat_image(image, 1440));
  TestMachine pc({"--floppy", "A=" + image});
  DiskRequest r = request(0);
  EXPECT_EQ(bios_disk(disk_reset, &r), 0);
  // The first access after the insertion reports the change; reset does not clear it.
  EXPECT_EQ(status_of(bios_disk(disk_verify, &r)), disk_changed);
  EXPECT_EQ(bios_disk(disk_reset, &r), 0);
  EXPECT_EQ(bios_disk(disk_verify, &r), 0x0008);  // status 0, 8 sectors
  EXPECT_EQ(bios_disk(disk_status, &r), 0);

  struct Case {
    DiskRequest request;
    uint8_t status;
  } cases[] = {
      {request(0, 79, 18, 1, 1), disk_ok},
      {request(0, 80, 1, 1), disk_sector_not_found},
      {request(0, 1, 19, 1), disk_sector_not_found},
      {request(0, 1, 0, 1), disk_sector_not_found},
      {request(0, 1, 12, 8), disk_sector_not_found},  // runs off the track
      {request(0, 1, 1, 1, 2), disk_sector_not_found},
      {request(2), disk_bad_command},  // C: is no diskette drive
      {request(0xFFFF), disk_bad_command},
      {request(0x0100), disk_ok},  // only the low 8 bits name the unit
  };
  for (Case& c : cases)
    EXPECT_EQ(status_of(bios_disk(disk_verify, &c.request)), c.status)
        << c.request.drive << " " << c.request.track << "/" << c.request.head << "/"
        << c.request.sector;
  EXPECT_EQ(bios_disk(disk_status, &r) & 0xFF, disk_ok);

  pc.machine().next_medium();  // a list of one: past its end the drive is empty
  EXPECT_EQ(status_of(bios_disk(disk_verify, &r)), disk_timeout);
  pc.machine().next_medium();  // and then the same diskette is inserted again
  EXPECT_EQ(status_of(bios_disk(disk_verify, &r)), disk_changed);
  EXPECT_EQ(status_of(bios_disk(disk_verify, &r)), disk_ok);
}

TEST(DiskBios, EmptyDriveTimesOutAndAFolderVerifies) {
  TempDir folder;
  TestMachine pc({"--floppy", "A=", "--floppy", "B=" + folder.path()});
  DiskRequest a = request(0), b = request(1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    bios_disk(disk_reset, &a);
    EXPECT_EQ(status_of(bios_disk(disk_verify, &a)), disk_timeout);
  }
  bios_disk(disk_verify, &b);
  EXPECT_EQ(status_of(bios_disk(disk_verify, &b)), disk_ok);
}

TEST(DiskBios, ReadGivesTheImageSectors) {
  TempDir dir;
  const std::string image = dir.file("a.img");
  ASSERT_TRUE(test_support::make_fat_image(image, 360));
  TestMachine pc({"--floppy", "A=" + image});
  std::vector<uint8_t> sector(512 * 2);
  DiskRequest r = request(0, 0, 1, 2);
  r.buffer = sector.data();
  bios_disk(disk_read, &r);  // the change
  EXPECT_EQ(bios_disk(disk_read, &r), 0x0002);
  std::ifstream file(image, std::ios::binary);
  std::vector<char> expected(1024);
  file.read(expected.data(), 1024);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), expected.begin(),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  // A 360 KB diskette has 9 sectors a track and 40 tracks.
  DiskRequest last = request(0, 39, 9, 1, 1);
  EXPECT_EQ(status_of(bios_disk(disk_verify, &last)), disk_ok);
  DiskRequest beyond = request(0, 40, 1, 1);
  EXPECT_EQ(status_of(bios_disk(disk_verify, &beyond)), disk_sector_not_found);
}

}  // namespace
