#pragma once
// Blank formatted diskette images, made as DOS formats each standard size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The sizes in KB this PC makes and accepts: the standard ones but 160 and
// 320 KB, whose 8 sectors a track never pass a readiness test that verifies
// sectors 2 to 9 of a track.
bool is_diskette_size(uint32_t kb);
// "180 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB or 2.88 MB"
std::string diskette_sizes_text();

// The image of a blank diskette of `kb` (a size above) labelled `label` (up to
// 11 characters, upper-cased; none when empty), with the volume serial number
// `serial`; empty for any other size.
std::vector<uint8_t> blank_diskette(uint32_t kb, std::string_view label, uint32_t serial);

// A volume serial number for a new diskette, random, so that no two share one
// whichever run made them: copies of one diskette are what an equal serial
// number stands for.
uint32_t new_serial_number();

// Creates `path` as a blank diskette image of `kb`. Never touches a file that
// exists: false with `*error` set to one line when `path` exists or cannot
// be written (a file it began is removed again).
bool create_blank_diskette(const std::string& path, uint32_t kb, std::string* error);

}  // namespace host
