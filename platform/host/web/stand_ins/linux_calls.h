#pragma once
// Linux's calls that the web's C library lacks, for host_directory_volume.cpp.
// The rename that never replaces fails with EINVAL, the answer of a file
// system that cannot do it, so the caller takes its check-then-rename path;
// syncfs has nothing to push, the page's files being in memory.
#define RENAME_NOREPLACE 1
#ifdef __cplusplus
extern "C" {
#endif
int renameat2(int old_directory, const char* old_name, int new_directory, const char* new_name,
              unsigned flags);
int syncfs(int fd);
#ifdef __cplusplus
}
#endif
