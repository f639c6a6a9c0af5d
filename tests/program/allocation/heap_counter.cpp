/*
 * Replaces global new and delete with versions over malloc and free that can count allocations.
 * While counting is on, each call to these forms of new adds to one of two totals, chosen by
 * whether a host call is in progress. Frees are not counted.
 */
#include "heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/host/machine/host_call.h"

namespace {

// Constant-initialised, so allocations made by other static constructors already find valid values
// here.
std::atomic<bool> on{false};
std::atomic<long> program{0};
std::atomic<long> machine{0};

void* allocate(std::size_t bytes) noexcept {
  // Depth 0 means no host call is running, so the allocation is the program's own.
  if (on) ++(host::HostCall::depth() == 0 ? program : machine);
  // malloc(0) may return null, which allocate_or_throw would take for exhausted memory.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocate_or_throw(std::size_t bytes) {
  if (void* memory = allocate(bytes)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// The nothrow forms too (the library's temporary buffers use them): every
// allocation is counted, and each is freed by the allocator that made it.
void* operator new(std::size_t bytes) { return allocate_or_throw(bytes); }
void* operator new[](std::size_t bytes) { return allocate_or_throw(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace heap_counter {

void set_counting(bool counting_on) { on = counting_on; }
bool counting() { return on; }
Counts counts() { return Counts{program.load(), machine.load()}; }
// Leaves the counting switch as it was.
void reset() {
  program = 0;
  machine = 0;
}

}  // namespace heap_counter
