#include "platform/host/media/floppy_drive.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/host/media/fat12_volume.h"
#include "platform/host/media/host_directory_volume.h"

namespace host {

namespace {

bool is_directory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<FloppyMediumEntry> parse_floppy_media(const std::string& list) {
  std::vector<FloppyMediumEntry> media;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    FloppyMediumEntry listed;
    if (entry.size() > 3 && entry.compare(entry.size() - 3, 3, ":ro") == 0) {
      listed.write_protect = true;
      entry.resize(entry.size() - 3);
    }
    listed.path = entry;
    media.push_back(listed);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return media;
}

std::unique_ptr<FloppyDrive> FloppyDrive::open(const std::vector<FloppyMediumEntry>& media,
                                               std::string* error) {
  std::unique_ptr<FloppyDrive> drive(new FloppyDrive);
  for (const FloppyMediumEntry& listed : media) {
    Medium medium{listed, nullptr};
    if (!listed.path.empty() && !is_directory(listed.path)) {
      medium.image = FloppyImage::open(listed.path, listed.write_protect, error);
      if (!medium.image) return nullptr;
    }
    drive->media_.push_back(std::move(medium));
  }
  if (drive->media_.empty()) drive->media_.push_back(Medium{});
  return drive;
}

FloppyDrive::~FloppyDrive() { flush(); }

bool FloppyDrive::write_protected() const {
  const Medium& medium = media_[index_];
  return medium.listed.write_protect || (medium.image && medium.image->write_protected());
}

Volume* FloppyDrive::volume(FsError* error) {
  if (mounted_ && std::exchange(check_pending_, false)) {
    if (mounted_->changed_on_medium()) {
      // Files still open on the old mount fail rather than write stale tables.
      retire_volume();
      ++generation_;
    } else {
      // A directory sector may have changed on its own (a rename): read anew.
      mounted_->drop_cache();
    }
  }
  if (mounted_) return mounted_.get();
  Medium& medium = media_[index_];
  if (medium.listed.path.empty()) {
    *error = FsError::not_ready;
    return nullptr;
  }
  // DOS reading the new diskette sees the change itself.
  change_line_ = false;
  if (medium.image) {
    mounted_ = mount_fat12(*medium.image, error);
  } else {
    std::string message;
    mounted_ = open_folder_diskette(medium.listed.path, !medium.listed.write_protect, &message);
    if (!mounted_) *error = FsError::not_ready;
  }
  return mounted_.get();
}

void FloppyDrive::retire_volume() {
  mounted_->drop_cache();
  ejected_.push_back(std::move(mounted_));
}

void FloppyDrive::next_medium() {
  flush();
  if (mounted_) retire_volume();
  index_ = (index_ + 1) % media_.size();
  ++generation_;
  change_line_ = true;
}

void FloppyDrive::flush() {
  if (mounted_) mounted_->flush();
}

std::string FloppyDrive::describe() const {
  const Medium& medium = media_[index_];
  std::string text;
  if (media_.size() > 1)
    text = "disk " + std::to_string(index_ + 1) + " of " + std::to_string(media_.size()) + ", ";
  text += medium.listed.path.empty() ? std::string("no diskette") : base_name(medium.listed.path);
  if (medium.listed.write_protect) text += " (read-only)";
  return text;
}

}  // namespace host
