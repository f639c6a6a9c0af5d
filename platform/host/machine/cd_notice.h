#pragma once
// A CD without the SDK's source folder is not refused, since the program has
// its own message for it, but the machine says why that message comes. A CD
// folder given one or two levels away from one that holds it is a slip of
// the command line, refused at start with the folder to give.
#include <string>

#include "platform/host/media/volume.h"

namespace host {

// "" when `volume` holds \WORKSHOP\VORKA, else "holds no \WORKSHOP\VORKA".
std::string cd_notice(Volume& volume);

// The folder to give instead of the folder `path`, spelt from it, when
// `path` lies inside a tree that holds WORKSHOP\VORKA or such a tree lies one
// or two levels below it; "" for none.
std::string cd_folder_to_give(const std::string& path);

}  // namespace host
