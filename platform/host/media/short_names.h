#pragma once
// The DOS names of one host directory's names. A valid 8.3 name of ASCII
// characters is itself, in upper case. Any other name, a device's name ("aux.c"), and a second host
// name that folds to a name already taken ("readme.txt" beside "Readme.txt"),
// gets a short name made as
// DOS's long-name file systems make them: "LongFileName.txt" is LONGFI~1.TXT,
// the next such name LONGFI~2.TXT.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Host name to DOS name for each of `host_names`, given in byte order. A host
// name in `kept` (what an earlier look at the directory gave) keeps its DOS
// name, so that a directory read again maps its names as before even where
// another name has come. Then valid 8.3 names take their own names, the first
// in byte order winning, then the rest get generated ones. A name left without
// one (every number taken) is missing from the result.
std::map<std::string, std::string> assign_dos_names(const std::vector<std::string>& host_names,
                                                    const std::map<std::string, std::string>& kept);

// The generated short name of `host_name` numbered `number` (from 1), or ""
// when the number leaves no room for a name.
std::string generated_short_name(std::string_view host_name, unsigned number);

}  // namespace host
