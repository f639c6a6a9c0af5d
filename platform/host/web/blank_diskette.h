#pragma once
// Blank diskettes made in the page: a FAT12 file system laid out as DOS
// formats each standard size, with an empty root directory.
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// The image of a blank diskette of `kb` (160, 180, 320, 360, 720, 1200,
// 1440 or 2880) labelled `label` (up to 11 characters, upper-cased), with the
// volume serial number `serial`; empty for any other size.
std::vector<uint8_t> blank_diskette(uint32_t kb, std::string_view label, uint32_t serial);

}  // namespace host
