#pragma once
// The web has no block devices; the request is never answered.
#define BLKGETSIZE64 0x80081272
