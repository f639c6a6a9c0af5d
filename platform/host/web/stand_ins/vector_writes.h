#pragma once
// The web's C library writes every part of a pwritev at the same offset, so
// the diskette's padded runs come through this one, which moves on by each
// part.
#include <sys/types.h>
#include <sys/uio.h>
#define pwritev vorka_pwritev
#ifdef __cplusplus
extern "C" {
#endif
ssize_t vorka_pwritev(int fd, const struct iovec* parts, int count, off_t offset);
#ifdef __cplusplus
}
#endif
