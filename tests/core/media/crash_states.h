#pragma once
// The states a crash, a power loss or a pulled diskette can leave a medium
// in, rebuilt from the writes and flushes recorded on it: every prefix of the
// writes, and a seeded sample of what a host or drive may have done with the
// writes between two flushes (any of them landed or not, in any order, each
// sector of a write on its own, a sector written twice with either version).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/media/recording_medium.h"

namespace test_support {

// Calls `check` once for each distinct state, with a line that says how it
// came about; returns the number of states.
size_t for_each_crash_state(
    const MediumLog& log, unsigned seed, int samples_per_interval,
    const std::function<void(const std::string& image, const std::string& how)>& check);

// The files a state may list, by path ("::/DIR/FILE"), each with the
// contents it may have (a replaced file: the old or the new).
using AllowedFiles = std::map<std::string, std::vector<std::string>>;

// Every file below the CD's \WORKSHOP\VORKA, by the path a diskette gives it.
AllowedFiles cd_files(const std::string& cd_directory);

// What is wrong with a state: a finding of fsck.fat -n beyond lost clusters
// (the table copies may differ only where each alone is sound), or of the
// walk of either table copy, or a file listed that is not allowed as it is.
// "" when nothing is.
std::string crash_state_problems(const std::string& image, const AllowedFiles& allowed);

}  // namespace test_support
