#pragma once
// What the screen says where the program last wrote: the rows of the framed
// window the cursor is in, for a run that shows no screen to tell the user.
#include <string>
#include <vector>

#include "platform/host/video/video_adapter.h"

namespace host {

// The rows of the window around the hardware cursor, inside its frame, as
// UTF-8 without trailing blanks; blank rows left out. With no frame around
// the cursor, its row.
std::vector<std::string> window_text(const VideoAdapter& video);

}  // namespace host
