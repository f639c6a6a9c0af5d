#pragma once
// The error numbers the drive, directory and command services leave in
// error_number. They have the classic C library values, which the host's
// <errno.h> shares; where that header is present its macros are used.
// WebAssembly's <errno.h> numbers errors its own way: there the header is
// taken first, so that it cannot come later, and its macros are replaced.
#include <stdint.h>
#if __has_include(<errno.h>) && __STDC_HOSTED__
#include <errno.h>
#endif
#ifdef __EMSCRIPTEN__
#undef ENOENT
#undef E2BIG
#undef ENOEXEC
#undef EBADF
#undef ENOMEM
#undef EACCES
#undef EXDEV
#undef EINVAL
#undef EMFILE
#undef ERANGE
#endif

#ifndef ENOENT
#define ENOENT 2
#define E2BIG 7
#define ENOEXEC 8
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EXDEV 18
#define EINVAL 22
#define EMFILE 24
#define ERANGE 34
#endif

static_assert(ENOENT == 2 && E2BIG == 7 && ENOEXEC == 8 && EBADF == 9 && ENOMEM == 12 &&
                  EACCES == 13 && EXDEV == 18 && EINVAL == 22 && EMFILE == 24 && ERANGE == 34,
              "error numbers must have their DOS C library values");

// The one process-wide error number: 0 at start, set by failing operations,
// never cleared. Any other operating-system error is -1.
extern int16_t error_number;
