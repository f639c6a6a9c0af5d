#pragma once
// A CD without the SDK's source folder is not refused, since the program has
// its own message for it, but the machine says why that message comes.
#include <string>

#include "platform/host/media/volume.h"

namespace host {

// "" when `volume` holds \WORKSHOP\VORKA. Else "holds no \WORKSHOP\VORKA",
// followed by "; give --cdrom L=FOLDER" when the folder `path` lies inside a
// tree that holds it, or such a tree lies one or two levels below `path`.
std::string cd_notice(char letter, const std::string& path, Volume& volume);

}  // namespace host
