/*
 * Holds the tables of what goes on each diskette and the loop that works through them. For each
 * disk the loop shows a heading, runs the root COPY commands, passes each directory to
 * copy_directory, then prints the closing texts and waits for a key. Both kinds of copy build
 * their command in state->command, overwriting the one before. The source names are relative, so
 * the source directory must already be current on the source drive.
 */
#include "builder/disk_plan.h"

#include "builder/build_run.h"
#include "builder/directory_copy.h"
#include "builder/whole_key.h"
#include "platform/format.h"
#include "platform/interpreter.h"
#include "platform/screen.h"

namespace {

// These name no destination, so COPY writes to the current directory of the current drive: the
// target diskette must be current when build_disks runs.
const char* const disk1_root_commands[] = {
    "copy %c:files01.dat /v >NUL",
    "copy %c:install.exe /v >NUL",
    "copy %c:pinstall.vxm /v >NUL",
};

// COPY takes a directory's files but not its subdirectories, so each level to be copied has its
// own row. The longest path here has 23 characters, exactly directory_path_limit; a longer one
// would end the build in copy_directory.
const char* const disk1_directories[] = {
    "velkora\\etc",
    "velkora\\etc\\net\\velkora",
    "velkora\\examples\\calc",
    "velkora\\examples\\echo",
    "velkora\\examples\\rquex",
    "velkora\\import",
    "velkora\\include\\rpc",
    "velkora\\include",
    "velkora\\lib",
    "velkora\\vxm",
    "velkora\\vxm40",
    "velkora\\RSC",
    "velkora\\RSC\\build",
    "velkora\\rsc\\src\\sc",
    "dos\\kmtnfsd",
    "dos\\etc",
    "dos\\etc\\net\\velkora",
    "dos\\include",
    "dos\\include\\arpa",
    "dos\\include\\netinet",
    "dos\\include\\rpc",
    "dos\\include\\sys",
    "dos\\examples\\calc",
    "dos\\examples\\echo",
    "dos\\bin",
    "dos\\rsc",
    "dos\\rsc\\build",
    "dos\\rsc\\src\\sc",
};

const char* const disk2_root_commands[] = {
    "copy %c:files02.dat /v >NUL",
};

const char* const disk2_directories[] = {
    "dos\\msc60",
    "dos\\wcc80",
};

const char* const disk3_root_commands[] = {
    "copy %c:files03.dat /v >NUL",
};

const char* const disk3_directories[] = {
    "dos\\bc30",
    "windows\\etc",
    "windows\\etc\\net\\velkora",
    "windows\\include",
    "windows\\include\\rpc",
    "windows\\include\\sys",
    "windows\\bin",
    "windows\\examples\\calc",
    "windows\\examples\\draw",
    "windows\\msc",
    "windows\\bor",
    "windows\\wcc",
    "windows\\kmtnfsd",
};

// Takes the length from the array's type, so a table can gain rows with no count to update; a
// plain pointer does not compile.
template <typename T, int16_t N>
constexpr int16_t count_of(T (&)[N]) {
  return N;
}

}  // namespace

const DiskEntry DiskPlan[disk_count] = {
    {"Making Disk 1 of 3",
     disk1_root_commands,
     count_of(disk1_root_commands),
     disk1_directories,
     count_of(disk1_directories),
     {"Done with Disk #1\n",
      "Please place the second formatted\n disk labeled VORKA2 in floppy drive\n",
      "Please any key when ready"}},
    {"Making Disk 2 of 3",
     disk2_root_commands,
     count_of(disk2_root_commands),
     disk2_directories,
     count_of(disk2_directories),
     {"Done with Disk #2\n",
      "Please place the third formatted\n disk labeled VORKA3 in floppy drive\n",
      "Please any key when ready"}},
    {"Making Disk 3 of 3",
     disk3_root_commands,
     count_of(disk3_root_commands),
     disk3_directories,
     count_of(disk3_directories),
     {"Done with building Master Diskettes\n", "Now, use these diskettes to install VORKA\n",
      "Please any key to exit"}},
};

void build_disks(BuildState* state) {
  const char source = static_cast<char>(state->source_drive + 64);
  for (int16_t disk = 0; disk < disk_count; ++disk) {
    const DiskEntry& entry = DiskPlan[disk];
    if (disk > 0) clear_text_window();
    write_text(entry.heading);
    for (int16_t i = 0; i < entry.root_command_count; ++i) {
      format_text(state->command, command_size, entry.root_commands[i], source);
      // A root file that did not arrive leaves the diskette incomplete: stop
      // as a failing directory copy does rather than report success.
      const int16_t result = run_command(state->command);
      if (result != 0) failure_stop(result);
    }
    // The result needs no check, as copy_directory comes back only on success.
    for (int16_t i = 0; i < entry.directory_count; ++i) copy_directory(state, entry.directories[i]);
    clear_text_window();
    for (const char* text : entry.closing_texts) write_text(text);
    // After disks 1 and 2 this wait is the time to swap diskettes; the next disk's copying follows
    // the key.
    read_whole_key();
  }
}
