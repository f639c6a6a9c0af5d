#pragma once
// Counts the process's heap allocations while switched on, telling the
// program's own from those the hosted PC makes on its behalf. Linking this
// replaces the global allocation functions of the executable.
namespace heap_counter {

struct Counts {
  long program = 0;  // made by the program's own code
  long machine = 0;  // made inside the hosted PC's services
};

void set_counting(bool on);
bool counting();
Counts counts();
void reset();

}  // namespace heap_counter
