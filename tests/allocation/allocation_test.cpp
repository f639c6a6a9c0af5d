// The program's own code allocates nothing from the heap: a whole run is
// made with every global allocation function counted, except those the
// hosted PC makes on the program's behalf.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/host/host_call.h"
#include "support/fat_image_tools.h"
#include "support/sample_cd.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> program_allocations{0};

void* allocate(std::size_t bytes) {
  if (counting && host::HostCall::depth() == 0) ++program_allocations;
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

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
  counting = true;
  delete new int(1);
  EXPECT_EQ(program_allocations.exchange(0), 1);

  const int status = pc.run_program();
  counting = false;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(program_allocations.load(), 0);
}

}  // namespace
