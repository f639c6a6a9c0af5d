// The check of a diskette's file system before it is used: the damage
// fsck.fat finds, found the same way; lost clusters alone accepted; and
// every directory read once, however the tree is linked.
#include "platform/host/media/fat12_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/host/media/medium_check.h"
#include "support/fat_image_editor.h"
#include "support/fat_image_tools.h"
#include "support/media_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using media_fixtures::read_host_file;
using test_support::FatImageEditor;
using test_support::shell_quote;
using test_support::TempDir;

// An image's bytes as a read-only medium that counts the reads of each
// sector; a read of `unreadable` fails.
class CountingMedium : public host::BlockMedium {
 public:
  // The map stays the caller's and must outlive the medium, which keeps only a reference to it;
  // through that reference even the const read() can count.
  CountingMedium(std::string bytes, std::map<uint64_t, int>* reads, uint64_t unreadable)
      : bytes_(std::move(bytes)), reads_(*reads), unreadable_(unreadable) {}
  uint64_t size_bytes() const override { return bytes_.size(); }
  // Counts each sector the range touches: 1024 bytes from offset 512 count sectors 1 and 2. The
  // unreadable sector is counted too, then ends the read with nothing copied out. The range must
  // lie within the bytes held.
  host::FsError read(uint64_t offset, size_t bytes, uint8_t* out) const override {
    for (uint64_t sector = offset / 512; sector < (offset + bytes + 511) / 512; ++sector)
      if (++reads_[sector]; sector == unreadable_) return host::FsError::read_fault;
    std::copy_n(bytes_.data() + offset, bytes, out);
    return host::FsError::none;
  }
  host::FsError write(uint64_t, const uint8_t*, size_t, size_t) override {
    return host::FsError::write_fault;
  }
  host::FsError sync() override { return host::FsError::none; }
  bool writable() const override { return false; }
  bool try_writable() override { return false; }
  bool take_exclusive(std::string*) override { return true; }

 private:
  std::string bytes_;
  std::map<uint64_t, int>& reads_;
  uint64_t unreadable_;
};

// Checks the file's present bytes, held in memory by a CountingMedium. With `reads` null the
// counts go to a local map, declared before the floppy so that it is destroyed after it. The
// default for `unreadable` is a number no sector reaches, so no read is made to fail.
host::Fat12Findings check(const std::string& image, std::map<uint64_t, int>* reads = nullptr,
                          uint64_t unreadable = UINT64_MAX) {
  std::map<uint64_t, int> ignored;
  std::string error;
  std::unique_ptr<host::FloppyImage> floppy = host::FloppyImage::over(
      image,
      std::make_unique<CountingMedium>(read_host_file(image), reads ? reads : &ignored, unreadable),
      true, &error);
  EXPECT_NE(floppy, nullptr) << error;
  return floppy ? host::check_fat12(*floppy) : host::Fat12Findings{};
}

// A diskette of two files in the root and one in a directory with a subdirectory.
class Fat12CheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    samples = new TempDir;
    sound = samples->file("sound.img");
    ASSERT_TRUE(test_support::make_fat_image(sound, 1440));
    // With 512-byte clusters A.TXT takes six (3072 bytes), B.TXT two (1024) and C.TXT two. The
    // damage cases expect these numbers in their texts, and one picks A.TXT's third cluster by
    // index, so new sizes here mean new texts there.
    for (const auto& [name, bytes] :
         {std::pair{"A.TXT", 3000}, std::pair{"B.TXT", 1000}, std::pair{"C.TXT", 600}})
      std::ofstream(samples->file(name)) << std::string(bytes, name[0]);
    const std::string image = " -i " + shell_quote(sound) + " ";
    ASSERT_EQ(test_support::run_mtools("mcopy" + image + shell_quote(samples->file("A.TXT")) + " " +
                                       shell_quote(samples->file("B.TXT")) + " ::/"),
              0);
    ASSERT_EQ(test_support::run_mtools("mmd" + image + "::/DIR ::/DIR/SUB"), 0);
    ASSERT_EQ(test_support::run_mtools("mcopy" + image + shell_quote(samples->file("C.TXT")) +
                                       " ::/DIR/"),
              0);
  }
  static void TearDownTestSuite() { delete samples; }

  // A copy of the sound diskette with `damage` done to it.
  std::string damaged(const std::function<void(FatImageEditor&)>& damage) {
    // Each call within a test replaces the image of the call before, starting from the sound one,
    // so damage does not pile up. The edits are saved before the path is returned because the
    // checks read the file itself.
    const std::string image = work.file("damaged.img");
    std::filesystem::copy_file(sound, image, std::filesystem::copy_options::overwrite_existing);
    FatImageEditor editor(image);
    damage(editor);
    editor.save();
    return image;
  }

  // Built once and shared by the suite's tests, so none may write to the sound image; `work` is
  // new for each test.
  static TempDir* samples;
  static std::string sound;
  TempDir work;
};

TempDir* Fat12CheckTest::samples = nullptr;
std::string Fat12CheckTest::sound;

TEST_F(Fat12CheckTest, ASoundDisketteHasNoFindings) {
  EXPECT_EQ(test_support::fsck_findings(sound), "");
  const host::Fat12Findings findings = check(sound);
  EXPECT_EQ(findings.error, host::FsError::none);
  EXPECT_EQ(findings.damage, "");
  EXPECT_EQ(findings.lost_clusters, 0u);
}

TEST_F(Fat12CheckTest, FindsWhatFsckRepairsAndNamesIt) {
  using Edit = std::function<void(FatImageEditor&)>;
  struct Case {
    const char* what;
    Edit damage;
    // Looked for anywhere in the damage reported. Some texts stop just before a cluster number,
    // which depends on where the tools placed the file.
    std::string found;
  } cases[] = {
      {"a file whose clusters are marked free",
       [](FatImageEditor& d) {
         // The chain is fetched once, before its first entry is cleared, so the loop still reaches
         // all six clusters after their links are gone.
         for (uint16_t cluster : d.chain("A.TXT")) d.set_fat(cluster, 0);
       },
       "\\A.TXT: cluster "},
      {"a subdirectory whose cluster is free",
       [](FatImageEditor& d) { d.set_fat(d.first_cluster("DIR"), 0); }, "\\DIR: cluster "},
      {"the end of a chain marked free",
       [](FatImageEditor& d) { d.set_fat(d.chain("A.TXT").back(), 0); },
       "of its chain is marked free"},
      {"two chains that meet",
       [](FatImageEditor& d) { d.set_fat(d.chain("B.TXT").back(), d.chain("A.TXT").back()); },
       "\\B.TXT shares clusters with \\A.TXT"},
      {"a chain loop",
       [](FatImageEditor& d) { d.set_fat(d.chain("A.TXT").back(), d.first_cluster("A.TXT")); },
       "\\A.TXT: its chain of clusters loops"},
      {"a directory cross-linked with a file",
       [](FatImageEditor& d) { d.set_first_cluster("DIR", d.chain("A.TXT")[2]); },
       "\\DIR shares clusters with \\A.TXT"},
      {"a directory reached twice",
       [](FatImageEditor& d) { d.add_entry("", "TWIN", true, d.first_cluster("DIR"), 0); },
       "\\TWIN: the directory \\DIR reached a second time"},
      {"a subdirectory at its parent's cluster",
       [](FatImageEditor& d) { d.set_first_cluster("DIR/SUB", d.first_cluster("DIR")); },
       "\\DIR\\SUB: the directory \\DIR reached a second time"},
      {"the two tables differing",
       [](FatImageEditor& d) {
         // Only one copy is changed, at a high cluster number the few sample files do not come
         // near, so their chains stay whole and the mismatch is what remains to be found.
         d.set_fat_in_copy(1, static_cast<uint16_t>(d.cluster_count()), 0xFFF);
       },
       "the two copies of the allocation table differ"},
      {"a size beyond the chain", [](FatImageEditor& d) { d.set_size("B.TXT", 5000); },
       "\\B.TXT: 5000 bytes, more than its chain of clusters holds (1024 bytes)"},
      {"a chain longer than the size", [](FatImageEditor& d) { d.set_size("A.TXT", 100); },
       "\\A.TXT: its chain of clusters (3072 bytes) is longer than its 100 bytes need"},
      {"a size without a cluster", [](FatImageEditor& d) { d.set_first_cluster("DIR/C.TXT", 0); },
       "\\DIR\\C.TXT: 600 bytes without a cluster"},
      {"a chain running past the end",
       [](FatImageEditor& d) { d.set_fat(d.first_cluster("B.TXT"), 0xFF0); },
       "past the end of the diskette"},
      {"a first cluster past the end",
       [](FatImageEditor& d) { d.set_first_cluster("B.TXT", 3500); },
       "\\B.TXT: its first cluster lies past the end of the diskette"},
      // DOS lists no entry after the end, but a new entry put there shows it.
      {"an entry after the end of its directory",
       [](FatImageEditor& d) {
         // The order matters: END takes an entry, GHOST.TXT one behind it, and only then is the
         // directory ended at END. GHOST.TXT has A.TXT's own first cluster and size, so its length
         // fits the chain and only the sharing is wrong.
         d.add_entry("", "END", false, 0, 0);
         d.add_entry("", "GHOST.TXT", false, d.first_cluster("A.TXT"), 3000);
         d.end_directory_at("END");
       },
       "\\GHOST.TXT shares clusters with \\A.TXT"},
      {"a chain through a bad cluster",
       [](FatImageEditor& d) { d.set_fat(d.first_cluster("A.TXT"), 0xFF7); },
       "\\A.TXT: its chain runs into a cluster marked bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = damaged(c.damage);
    EXPECT_NE(test_support::fsck_findings(image), "");  // the peer tool agrees it is damage
    const host::Fat12Findings findings = check(image);
    EXPECT_EQ(findings.error, host::FsError::none);
    EXPECT_NE(findings.damage.find(c.found), std::string::npos) << findings.damage;
  }
}

// A write cut short between its table and its directory entry leaves clusters
// in use that nothing reaches: no file is wrong, so it is no damage.
TEST_F(Fat12CheckTest, LostClustersAloneAreNoDamage) {
  const std::string image = damaged([](FatImageEditor& d) {
    // Links three clusters near the end, free on the sample diskette, and gives them no directory
    // entry. With 2847 clusters the chain is 2837, 2838, 2839.
    const uint16_t start = static_cast<uint16_t>(d.cluster_count() - 10);
    d.set_fat(start, start + 1);
    d.set_fat(start + 1, start + 2);
    d.set_fat(start + 2, 0xFFF);
  });
  EXPECT_NE(test_support::fsck_findings(image).find("Reclaimed 3 unused clusters"),
            std::string::npos)
      << test_support::fsck_findings(image);
  const host::Fat12Findings findings = check(image);
  EXPECT_EQ(findings.damage, "");
  EXPECT_EQ(findings.lost_clusters, 3u);
  EXPECT_EQ(findings.lost_bytes, 3u * 512);
}

TEST_F(Fat12CheckTest, EachDirectoryIsReadOnceHoweverTheTreeIsLinked) {
  // With two names for each next directory, 30 levels give 2 to the power 29 paths to the deepest
  // one, so a walk that followed every name would take far too long.
  for (const bool cross_linked : {false, true}) {
    SCOPED_TRACE(cross_linked ? "each Lk also holding L(k+1) under another name" : "a sound tree");
    const std::string image = work.file("nested.img");
    std::filesystem::remove(image);
    test_support::make_nested_directories_image(image, 30, cross_linked);
    std::map<uint64_t, int> reads;
    const host::Fat12Findings findings = check(image, &reads);
    // The counts cover opening the image as well as checking it, so sectors outside the
    // directories may be read just once too. A sector never read has no entry here and goes
    // unnoticed.
    for (const auto& [sector, count] : reads) EXPECT_EQ(count, 1) << "sector " << sector;
    if (cross_linked) {
      // The levels below hold second names too, yet the text must equal this one finding: the
      // damage names a single fault, not a list.
      EXPECT_EQ(findings.damage, "\\L0\\X1: the directory \\L0\\L1 reached a second time");
    } else {
      EXPECT_EQ(findings.damage, "");
      FatImageEditor editor(image);
      std::string path;
      for (int level = 0; level < 30; ++level) {
        path += (level == 0 ? "L" : "/L") + std::to_string(level);
        // Clusters are numbered from 2 and the first lies at sector 33, so cluster 5 is sector 36.
        // Indexing the map gives 0 for a sector never read, so a directory the walk missed fails
        // here.
        const uint64_t sector = 33 + editor.first_cluster(path) - 2;  // one sector a cluster
        EXPECT_EQ(reads[sector], 1) << path;
      }
    }
  }
}

TEST_F(Fat12CheckTest, NoFileSystemOrAnUnreadableDirectoryIsAnError) {
  const std::string zeros = work.file("zeros.img");
  // 1440 times 1024 bytes, a full diskette, so the image still opens and it is the check that
  // finds no file system.
  std::ofstream(zeros, std::ios::binary) << std::string(1474560, '\0');
  EXPECT_EQ(check(zeros).error, host::FsError::corrupt);
  FatImageEditor editor(sound);
  // The editor only looks up the cluster and is never saved, so the shared image stays as it was.
  const uint64_t sub_sector = 33 + editor.first_cluster("DIR/SUB") - 2;
  const host::Fat12Findings unread = check(sound, nullptr, sub_sector);
  EXPECT_EQ(unread.error, host::FsError::read_fault);
  EXPECT_EQ(unread.damage, "");
  // At start such a diskette is refused as unreadable.
  std::map<uint64_t, int> reads;
  std::string error;
  // The name is only a label, since the bytes come from the medium: no such file is made, and the
  // message expected below starts with it.
  std::unique_ptr<host::FloppyImage> floppy = host::FloppyImage::over(
      "unreadable.img", std::make_unique<CountingMedium>(read_host_file(sound), &reads, sub_sector),
      true, &error);
  ASSERT_NE(floppy, nullptr) << error;
  host::Fat12Findings findings;
  EXPECT_EQ(
      host::diskette_problem(*floppy, &findings),
      std::string("unreadable.img: cannot be read: ") + host::describe(host::FsError::read_fault));
}

}  // namespace
