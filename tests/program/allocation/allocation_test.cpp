// The program's own code allocates nothing from the heap: a whole run is
// made with every global allocation function counted, except those the
// hosted PC makes on the program's behalf.
#include <gtest/gtest.h>

#include "heap_counter.h"
#include "support/fat_image_tools.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

TEST(ProgramAllocations, NoneInAWholeRun) {
  test_support::TempDir work;
  test_support::make_sample_cd(work.file("cd"));
  std::string media;
  for (int n = 1; n <= 3; ++n) {
    const std::string image = work.file("V" + std::to_string(n) + ".img");
    ASSERT_TRUE(test_support::make_fat_image(image, 1440));
    media += (n > 1 ? "," : "") + image;
  }
  const std::string next = "\x1b[1;5S";
  test::TestMachine pc({"--cdrom", "D=" + work.file("cd"), "--floppy", "A=" + media},
                       "da " + next + " " + next + "  ");
  // The counter itself must see allocations made outside the machine.
  heap_counter::set_counting(true);
  ::operator delete(::operator new(1));  // a call, which no optimiser may leave out
  EXPECT_EQ(heap_counter::counts().program, 1);
  heap_counter::reset();

  const int status = pc.run_program();
  heap_counter::set_counting(false);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(heap_counter::counts().program, 0);
  EXPECT_GT(heap_counter::counts().machine, 0);  // the machine's own work was counted
}

}  // namespace
