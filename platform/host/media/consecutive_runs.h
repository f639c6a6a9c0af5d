#pragma once
// Runs of consecutive sector or cluster numbers, each one read or written at
// once.
#include <cstddef>
#include <vector>

namespace host {

// The end of the run that starts at `numbers[first]`: the index of the first
// number after it that is not one more than the number before.
template <typename Number>
size_t run_end(const std::vector<Number>& numbers, size_t first) {
  size_t end = first + 1;
  while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
  return end;
}

}  // namespace host
