// --speaker-wav: the recording replaces what its file held, only at the end.
#include "platform/host/speaker/speaker_wav_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace {

using media_fixtures::read_host_file;

// Each byte goes through uint8_t because a plain char may be signed: 0x80 would widen to a
// negative number and set the higher bits too. The bytes 24 01 00 00 give 0x124, or 292.
uint32_t little_endian_32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(
      static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
      static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 3]) << 24);
}

TEST(SpeakerWavFile, ReplacesWhatTheFileHeldWithTheRecordingAtTheEnd) {
  test_support::TempDir work;
  const std::string path = work.file("tone.wav");
  // Without a cut to the new length, x's would remain behind the recording and the two size checks
  // below would fail.
  const std::string old(2'000'000, 'x');  // longer than the recording
  std::ofstream(path, std::ios::binary) << old;
  std::string error;
  std::unique_ptr<host::SpeakerWavFile> wav = host::SpeakerWavFile::open(path, &error);
  ASSERT_TRUE(wav) << error;
  wav->change(1000, 440);
  wav->change(101000, 0);
  EXPECT_EQ(read_host_file(path), old) << "kept until the recording is written";
  EXPECT_EQ(wav->finish(101000), "");
  const std::string bytes = read_host_file(path);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The size at offset 4 leaves out the first 8 bytes, the one at 40 the whole 44-byte header: a
  // file of 1044 bytes holds 1036 and 1000.
  EXPECT_EQ(little_endian_32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(little_endian_32(bytes, 40), bytes.size() - 44);
}

TEST(SpeakerWavFile, APipeIsWrittenAsItIs) {
  test_support::TempDir work;
  const std::string path = work.file("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string received;
  // The reader starts first, as opening a FIFO for writing normally waits for a reader.
  std::thread reader([&] { received = read_host_file(path); });
  std::string error;
  std::unique_ptr<host::SpeakerWavFile> wav = host::SpeakerWavFile::open(path, &error);
  ASSERT_TRUE(wav) << error;
  wav->change(0, 440);
  EXPECT_EQ(wav->finish(50000), "");
  // The reader returns only at end of file, which needs every write end closed, so the writer goes
  // before the join.
  wav.reset();
  reader.join();
  EXPECT_EQ(received.substr(0, 4), "RIFF");
}

TEST(SpeakerWavFile, AFileThatCannotBeOpenedIsRefusedAtOnce) {
  test_support::TempDir work;
  std::string error;
  EXPECT_FALSE(host::SpeakerWavFile::open(work.file("no/such/folder.wav"), &error));
  EXPECT_EQ(error,
            "--speaker-wav " + work.file("no/such/folder.wav") + ": No such file or directory");
}

}  // namespace
