#pragma once
// The ISO volume reads its image with pread; on the page an image stays in
// the user's File, so those reads go to the page's slices of it.
#include <sys/types.h>
#define pread vorka_page_pread
#ifdef __cplusplus
extern "C" {
#endif
ssize_t vorka_page_pread(int fd, void* out, size_t bytes, off_t offset);
#ifdef __cplusplus
}
#endif
