#include "platform/host/machine/media_overlaps.h"

#include "platform/host/media/host_files.h"
#include "platform/host/media/medium_identity.h"

namespace host {

namespace {

bool is_directory(const std::string& path) {
  return host_file_status(path).kind == HostFileKind::folder;
}

bool exists(const std::string& path) {
  const HostFileKind kind = host_file_status(path).kind;
  return kind != HostFileKind::absent && kind != HostFileKind::unreadable;
}

// Whether the real path `inner` is `outer` or lies inside it (host_real_path
// gives both): by its path, or by a folder on its way that is `outer`
// itself, mounted a second time.
bool within(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
  if (inner.empty() || outer.empty()) return false;
  const std::string identity = medium_identity(outer.back());
  if (!identity.empty())
    for (const std::string& at : inner)
      if (medium_identity(at) == identity) return true;
  return outer.size() <= inner.size() && inner[outer.size() - 1] == outer.back();
}

// Whether two paths name one medium: the same medium identity (a loop
// device is its file) when either exists, the same real path when neither
// does yet.
bool same_medium(const std::string& a, const std::string& b) {
  if (exists(a) || exists(b)) {
    const std::string identity = medium_identity(a);
    return !identity.empty() && identity == medium_identity(b);
  }
  const std::vector<std::string> real = host_real_path(a);
  return !real.empty() && real == host_real_path(b);
}

// Whether a file of `folder` or of a folder inside it (never through a
// symbolic link) is the one of `identity`.
bool holds_file(const std::string& folder, const std::string& identity) {
  for (const HostFolderEntry& entry : host_folder_entries(folder)) {
    const std::string path = host_path_in(folder, entry.name);
    if ((entry.kind == HostFileKind::file && medium_identity(path) == identity) ||
        (entry.kind == HostFileKind::folder && holds_file(path, identity)))
      return true;
  }
  return false;
}

// Whether the existing file `path` is also a file of `folder` under another
// name (a hard link): only then is the folder walked.
bool linked_into(const std::string& path, const std::string& folder) {
  const HostFileStatus status = host_file_status(path);
  return status.kind == HostFileKind::file && status.links >= 2 &&
         holds_file(folder, medium_identity(path));
}

// Every path the drive options name: a CD, a hard disk's folder, each medium of a diskette drive.
std::vector<std::string> option_paths(const DriveOption& drive) {
  if (drive.kind != DriveOptionKind::floppy) return {drive.value};
  std::vector<std::string> paths;
  for (const FloppyMediumEntry& medium : drive.media)
    if (!medium.path.empty()) paths.push_back(medium.path);
  return paths;
}

// A medium of `floppy` that the other diskette drive lists too, as a line; "" for none.
std::string medium_in_both(const MachineOptions& options, const DriveOption& floppy) {
  for (const DriveOption& other : options.drives)
    if (other.kind == DriveOptionKind::floppy && other.letter < floppy.letter)
      for (const std::string& path : option_paths(floppy))
        for (const std::string& listed : option_paths(other))
          if (same_medium(path, listed))
            return path + ": the same medium as " + listed + " of " + drive_option_text(other) +
                   "; a diskette is in one drive at a time";
  return "";
}

// A folder diskette of `floppy` that is a CD's folder, lies inside it or
// holds it, as a line ("" for none): writing it would change the CD.
std::string folder_and_cd_overlap(const MachineOptions& options, const DriveOption& floppy) {
  for (const DriveOption& cd : options.drives) {
    if (cd.kind != DriveOptionKind::cdrom || !is_directory(cd.value)) continue;
    const std::vector<std::string> cd_folder = host_real_path(cd.value);
    for (const std::string& path : option_paths(floppy)) {
      if (!is_directory(path)) continue;
      const std::vector<std::string> folder = host_real_path(path);
      if (within(folder, cd_folder))
        return path + ": a folder of the CD of " + drive_option_text(cd) + ", which is read-only";
      if (within(cd_folder, folder))
        return path + ": holds the CD of " + drive_option_text(cd) + ", which is read-only";
    }
  }
  return "";
}

// A folder diskette of `floppy` that holds another diskette of either drive's
// list, as a line ("" for none): that diskette's files would be on it too.
std::string folder_holding_diskette(const MachineOptions& options, const DriveOption& floppy) {
  for (const std::string& path : option_paths(floppy)) {
    if (!is_directory(path)) continue;
    const std::vector<std::string> folder = host_real_path(path);
    for (const DriveOption& other : options.drives)
      if (other.kind == DriveOptionKind::floppy)
        for (const std::string& held : option_paths(other))
          if (!same_medium(held, path) && within(host_real_path(held), folder))
            return path + ": holds " + held + ", another diskette of " + drive_option_text(other) +
                   "; one diskette cannot hold another";
  }
  return "";
}

}  // namespace

std::string speaker_wav_over_media(const MachineOptions& options) {
  if (options.speaker_wav.empty()) return "";
  const std::string& wav = options.speaker_wav;
  for (const DriveOption& drive : options.drives)
    for (const std::string& path : option_paths(drive)) {
      const std::string where = path + " of " + drive_option_text(drive);
      if (same_medium(wav, path)) {
        return "--speaker-wav " + wav + ": the same file as the medium " + where +
               ", which the recording would replace";
      }
      if (drive.kind == DriveOptionKind::hard_disk || !is_directory(path)) continue;
      if (within(host_real_path(wav), host_real_path(path)) || linked_into(wav, path)) {
        return "--speaker-wav " + wav + ": a file of the folder " + where +
               ", which the recording would write into";
      }
    }
  return "";
}

std::string diskette_overlap(const MachineOptions& options, const DriveOption& floppy) {
  // Its own lock would call the other drive another program.
  if (std::string shared = medium_in_both(options, floppy); !shared.empty()) return shared;
  if (std::string inside = folder_and_cd_overlap(options, floppy); !inside.empty()) return inside;
  return folder_holding_diskette(options, floppy);
}

}  // namespace host
