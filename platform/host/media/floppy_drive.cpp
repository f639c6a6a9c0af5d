#include "platform/host/media/floppy_drive.h"

#include <algorithm>
#include <utility>

#include "platform/host/media/fat12_volume.h"
#include "platform/host/media/folder_diskette.h"
#include "platform/host/media/host_directory_volume.h"
#include "platform/host/media/host_files.h"
#include "platform/host/media/host_path_name.h"
#include "platform/host/media/medium_check.h"
#include "platform/host/media/volume_compare.h"

namespace host {

namespace {

// Enough of a diskette's start to tell it from another: boot sector, both
// allocation tables and the root directory of a 1.44 MB one.
constexpr uint32_t telling_sectors = 36;

// A failed read gives an empty vector, which compares unequal to the sectors of a successful one.
// The count is cut to the image's size so that a small image is not read past its end.
std::vector<uint8_t> first_sectors(FloppyImage& image) {
  const uint32_t count = std::min(telling_sectors, image.geometry().total_sectors());
  std::vector<uint8_t> sectors(size_t{count} * sector_bytes);
  if (image.read_sectors(0, count, sectors.data()) != FsError::none) sectors.clear();
  return sectors;
}

}  // namespace

std::unique_ptr<FloppyDrive> FloppyDrive::open(const std::vector<FloppyMediumEntry>& media,
                                               const DriveSetup& setup, std::string* error) {
  std::unique_ptr<FloppyDrive> drive(new FloppyDrive);
  drive->changer_ = setup.changer;
  drive->disks_ = setup.disks;
  drive->use_ = setup.use;
  std::vector<std::string> identities;
  // A run that cannot start leaves no image it made behind.
  std::vector<std::string> made_here;
  auto refuse = [&made_here]() -> std::unique_ptr<FloppyDrive> {
    for (const std::string& path : made_here) remove_host_file(path);
    return nullptr;
  };
  for (FloppyMediumEntry listed : media) {
    // The blank diskettes a verification writes are no one's to protect.
    if (setup.use == MediaUse::verify) listed.write_protect = false;
    Slot slot{listed, nullptr};
    if (listed.path.empty()) {
      drive->slots_.push_back(slot);
      continue;
    }
    // One medium listed again is the same diskette, opened and locked once.
    const MediumRequest request{MediumRole::diskette, listed.path, listed.write_protect,
                                listed.new_kb, setup.use};
    const std::string key = medium_key(request);
    for (size_t i = 0; i < identities.size() && !key.empty(); ++i)
      if (identities[i] == key) slot.medium = drive->media_[i].get();
    if (slot.medium == nullptr) {
      OpenedMedium opened;
      if (!open_medium(request, &opened, error)) return refuse();
      if (opened.made) made_here.push_back(listed.path);
      auto medium = std::make_unique<Medium>();
      medium->path = listed.path;
      medium->folder = opened.folder;
      medium->image = std::move(opened.image);
      medium->given = std::move(opened.given);
      medium->given_folder = opened.given_folder;
      if (medium->image && medium->image->is_block_device())
        medium->device_sectors = first_sectors(*medium->image);
      medium->diskettes.push_back(Diskette{});
      medium->current().record.name = listed.path;
      // For a verification, the medium only read is the one to check.
      if (FloppyImage* checked = medium->given ? medium->given.get() : medium->image.get()) {
        Fat12Findings findings;
        if (std::string problem = diskette_problem(*checked, &findings); !problem.empty()) {
          *error = problem;
          medium.reset();  // closed before what it made is taken back
          return refuse();
        }
        medium->current().record.lost_clusters = findings.lost_clusters;
        medium->current().record.lost_bytes = findings.lost_bytes;
      }
      slot.medium = medium.get();
      drive->media_.push_back(std::move(medium));
      identities.push_back(opened.identity);
    }
    drive->slots_.push_back(slot);
  }
  if (drive->slots_.empty()) drive->slots_.push_back(Slot{});
  drive->made_ = std::move(made_here);
  // The first entry is in the drive from the start.
  if (Medium* first = drive->medium()) {
    first->inserted_before = true;
    first->current().record.inserted = true;
  }
  return drive;
}

// Images made for this run stay on disk here; only remove_made_images() deletes them.
FloppyDrive::~FloppyDrive() { flush(); }

void FloppyDrive::remove_made_images() {
  for (const std::string& path : std::exchange(made_, {})) remove_host_file(path);
}

bool FloppyDrive::medium_ready() const {
  const Medium* current = medium();
  return current != nullptr && (current->folder || current->open) &&
         current->diskettes.back().record.damage.empty();
}

bool FloppyDrive::has_medium() const { return medium_ready(); }

bool FloppyDrive::write_protected() const {
  // The slot index may stand one past the last slot, meaning an empty drive, so it is tested
  // before use.
  if (slot_ >= slots_.size()) return false;
  const FloppyImage* current = medium_ready() ? medium()->image.get() : nullptr;
  return slots_[slot_].listed.write_protect || (current && current->write_protected());
}

FloppyImage* FloppyDrive::image() { return medium_ready() ? medium()->image.get() : nullptr; }

Volume* FloppyDrive::volume(FsError* error) {
  const bool check = std::exchange(check_pending_, false);
  if (Medium* current = medium();
      check && current && current->image && current->image->changed_at_path()) {
    // Another file under the image's name, or one cut short, is another
    // diskette put in: the one open is no longer what the user will find.
    if (mounted_) retire_volume();
    ++generation_;
    current->unavailable.clear();
    current->open =
        current->image->reopen(slots_[slot_].listed.write_protect, &current->unavailable);
  } else if (check && mounted_) {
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
  // Checked again before every mount: since its last check it may have been
  // put in anew, written by another program, or repaired.
  if (Medium* current = medium(); current && current->image && current->open)
    check_file_system(*current);
  if (!medium_ready()) {
    *error = FsError::not_ready;
    return nullptr;
  }
  Medium& current = *medium();
  // DOS reading the new diskette sees the change itself.
  change_line_ = false;
  if (current.image) {
    mounted_ = mount_fat12(*current.image, error);
  } else {
    std::string message;
    std::unique_ptr<Volume> folder =
        open_folder_diskette(current.path, !slots_[slot_].listed.write_protect, &message);
    if (folder)
      mounted_ = folder_diskette(std::move(folder));
    else
      *error = FsError::not_ready;
  }
  return mounted_.get();
}

// The old volume is kept rather than destroyed because readers and writers may still be open on
// it, and they must not outlive it. Call this only while a volume is mounted.
void FloppyDrive::retire_volume() {
  mounted_->drop_cache();
  ejected_.push_back(std::move(mounted_));
}

void FloppyDrive::insert(size_t slot) {
  flush();
  take_stock();
  if (mounted_) retire_volume();
  if (Medium* leaving = medium()) leaving->ejected_sectors_current = false;
  slot_ = slot;
  ++generation_;
  change_line_ = true;
  Medium* entering = medium();
  if (entering == nullptr) return;
  if (entering->inserted_before && entering->image && reread(*entering, slots_[slot].listed)) {
    if (entering->diskettes.size() == 1) entering->current().record.name += ", diskette 1";
    entering->diskettes.push_back(Diskette{});
    entering->current().record.name =
        entering->path + ", diskette " + std::to_string(entering->diskettes.size());
  }
  entering->inserted_before = true;
  entering->current().record.inserted = true;
  check_file_system(*entering);
}

void FloppyDrive::check_file_system(Medium& medium) {
  if (!medium.image || !medium.open) return;
  const Fat12Findings findings = check_fat12(*medium.image);
  // A diskette that cannot be read, or holds no FAT12 file system, fails on
  // its first use as it would in DOS.
  DisketteRecord& record = medium.current().record;
  record.damage =
      findings.damage.empty() ? "" : findings.damage + "; " + repair_advice(medium.path);
  record.lost_clusters = findings.lost_clusters;
  record.lost_bytes = findings.lost_bytes;
}

bool FloppyDrive::reread(Medium& medium, const FloppyMediumEntry& listed) {
  if (use_ == MediaUse::write) {
    // Read afresh, as a drive reads a diskette put in: in a real drive it
    // may be another one now.
    medium.unavailable.clear();
    medium.open = medium.image->reopen(listed.write_protect, &medium.unavailable);
    return medium.open && first_sectors(*medium.image) != medium.ejected_sectors;
  }
  // A copy in memory is the diskette, as it was left; but a real drive's
  // diskette put in with other first sectors than it had when read is
  // another one, read into memory now.
  if (use_ != MediaUse::dry_run || !medium.image->is_block_device()) return false;
  std::string message;
  OpenedMedium copy;
  if (!open_medium({MediumRole::diskette, medium.path, listed.write_protect, 0, use_}, &copy,
                   &message))
    return false;
  std::unique_ptr<FloppyImage> image = std::move(copy.image);
  if (first_sectors(*image) == medium.device_sectors) return false;
  medium.device_sectors = first_sectors(*image);
  // Volumes mounted on the old copy may still be referred to.
  retired_images_.push_back(std::exchange(medium.image, std::move(image)));
  return true;
}

// Counts the diskette and keeps its first sectors for insert() to compare. Folders are left out,
// as they are never compared.
void FloppyDrive::take_stock() {
  Medium* current = medium_ready() ? medium() : nullptr;
  if (current == nullptr || !current->image) return;
  if (!current->current().counted) count(*current, current->current());
  // Sectors kept at the start of a key wait are not read again at its end: by then another
  // diskette may be in a real drive, and its sectors would pass for the old one's.
  if (!current->ejected_sectors_current) current->ejected_sectors = first_sectors(*current->image);
  current->ejected_sectors_current = true;
}

// Steps through one position past the last slot, the empty drive: with two slots the index goes 0,
// 1, 2, 0.
void FloppyDrive::next_medium() { insert(slot_ >= slots_.size() ? 0 : slot_ + 1); }

void FloppyDrive::note_write(WrittenFigures added) {
  if (!medium_ready()) return;
  Medium& written = *medium();
  Diskette& current = written.current();
  current.written_since_count.files += added.files;
  current.written_since_count.file_bytes += added.file_bytes;
  std::vector<int>& disks = current.record.disks;
  if (disks.empty() || disks.back() != disk()) {
    if (disks.empty())
      for (const Medium* skipped : skipped_before_current())
        warning_ = host_path_name(skipped->path) + " left blank: disk " + std::to_string(disk()) +
                   " goes onto " + host_path_name(written.path);
    disks.push_back(disk());
    static const char* const ordinals[] = {"second", "third", "fourth"};
    if (disks.size() > 1)
      warning_ = host_path_name(current.record.name) + " gets a " +
                 ordinals[std::min<size_t>(disks.size(), 4) - 2] + " disk";
  }
  current.record.written = true;
  current.written_since_wait = true;
  current.counted = false;
  written_since_wait_ = true;
  written.ejected_sectors_current = false;
}

bool FloppyDrive::ever_written(const Medium& medium) {
  for (const Diskette& diskette : medium.diskettes)
    if (diskette.record.written) return true;
  return false;
}

std::vector<FloppyDrive::Medium*> FloppyDrive::skipped_before_current() const {
  std::vector<Medium*> skipped;
  const Medium* current = medium();
  for (const Slot& slot : slots_) {
    if (slot.medium == current) break;
    if (slot.medium != nullptr && !ever_written(*slot.medium) &&
        std::find(skipped.begin(), skipped.end(), slot.medium) == skipped.end())
      skipped.push_back(slot.medium);
  }
  return skipped;
}

// The number of slots stands for "no change". A target is given only if the diskette was written
// since the last key wait; of three slots, 0 leads to 1 and 2 leads to none.
size_t FloppyDrive::changer_target() const {
  const Medium* current = medium();
  if (!changer_ || current == nullptr || !medium_ready() ||
      !current->diskettes.back().written_since_wait)
    return slots_.size();
  if (slot_ + 1 < slots_.size()) return slot_ + 1;
  // A real drive given once: the operator changes the diskette in it.
  if (slots_.size() == 1 && current->image && current->image->is_block_device()) return slot_;
  return slots_.size();  // the last medium: never round to the first
}

void FloppyDrive::begin_key_wait() {
  // In a real drive the operator may put in the next diskette now.
  take_stock();
  wait_generation_ = generation_;
  wait_medium_ = medium_ready() ? medium() : nullptr;
  wait_diskette_ = wait_medium_ ? wait_medium_->diskettes.size() - 1 : 0;
  armed_target_ = changer_target();
  armed_ = armed_target_ < slots_.size();
  warning_seen_at_wait_ = !warning_.empty();
}

void FloppyDrive::end_key_wait(bool after_a_disk) {
  // A change by hand during the wait stands.
  if (armed_ && generation_ == wait_generation_) insert(armed_target_);
  armed_ = false;
  // The same medium with no new diskette found in it: on a real drive, the
  // same first sectors (boot sector with its serial number and label, the
  // allocation tables, the root directory) as when the wait began.
  const bool still_in = wait_medium_ != nullptr && medium_ready() && medium() == wait_medium_ &&
                        wait_medium_->diskettes.size() - 1 == wait_diskette_;
  held_ = after_a_disk && still_in && wait_medium_->diskettes[wait_diskette_].written_since_wait &&
          disk() < disks_;
  wait_generation_ = generation_;
  if (!held_) finish_key_wait();
}

void FloppyDrive::end_held_key_wait() {
  // A change by Ctrl-F4 meanwhile stands; a real drive is read afresh, and
  // told apart by the first sectors of the diskette the wait began with.
  if (generation_ == wait_generation_ && image() && image()->is_block_device()) {
    medium()->ejected_sectors_current = true;
    insert(slot_);
  }
  held_ = false;
  finish_key_wait();
}

void FloppyDrive::finish_key_wait() {
  if (written_since_wait_) ++disks_finished_;
  written_since_wait_ = false;
  if (wait_medium_ != nullptr) wait_medium_->diskettes[wait_diskette_].written_since_wait = false;
  wait_medium_ = nullptr;
  if (warning_seen_at_wait_) warning_.clear();
}

std::string FloppyDrive::changer_inserts() const {
  if (!armed_ || generation_ != wait_generation_) return "";
  const Medium* next = slots_[armed_target_].medium;
  return next ? host_path_name(next->path) : std::string("no diskette");
}

void FloppyDrive::flush() {
  if (mounted_ && mounted_->flush() != FsError::none) {
    // Nothing more is written: in a real drive this may be another diskette already.
    note_failed_write(false, {});
  }
}

void FloppyDrive::note_failed_write(bool undone, const std::vector<std::string>& files) {
  if (!medium_ready()) return;
  DisketteRecord& record = medium()->current().record;
  record.write_failed = true;
  if (undone) return;
  record.damaged = true;
  for (const std::string& file : files)
    if (std::find(record.damaged_files.begin(), record.damaged_files.end(), file) ==
        record.damaged_files.end())
      record.damaged_files.push_back(file);
}

std::string FloppyDrive::describe() const {
  std::string text;
  if (slots_.size() > 1 && slot_ < slots_.size())
    text = "disk " + std::to_string(slot_ + 1) + " of " + std::to_string(slots_.size()) + ", ";
  const Medium* current = medium();
  if (current == nullptr) return text + "no diskette";
  if (!current->diskettes.back().record.damage.empty())
    return text + host_path_name(current->path) + " damaged, not used (fsck.fat -a repairs it)";
  if (!medium_ready()) return text + "no diskette (" + current->unavailable + ")";
  text += host_path_name(current->path);
  if (slots_[slot_].listed.write_protect) text += " (read-only)";
  return text;
}

WrittenFigures FloppyDrive::written_so_far() const {
  if (!medium_ready()) return {};
  const Diskette& current = medium()->diskettes.back();
  return {current.record.contents.files + current.written_since_count.files,
          current.record.contents.file_bytes + current.written_since_count.file_bytes};
}

void FloppyDrive::count(Medium& medium, Diskette& diskette) {
  diskette.counted = true;
  diskette.written_since_count = {};
  DisketteRecord& record = diskette.record;
  std::unique_ptr<Volume> volume;
  FsError error = FsError::not_ready;
  // A folder in the drive is counted through its mounted volume, which knows
  // what it wrote: walking the folder anew after every command would cost a
  // copy of many files as much again for each command.
  Volume* counted =
      medium.folder && mounted_ && &medium == this->medium() ? mounted_.get() : nullptr;
  if (counted == nullptr && medium.folder) {
    std::string message;
    if (std::unique_ptr<Volume> folder = open_host_directory(medium.path, true, &message))
      volume = folder_diskette(std::move(folder));
  } else if (counted == nullptr && !record.damage.empty()) {
    error = FsError::corrupt;  // not walked: the report names the damage
  } else if (counted == nullptr && medium.open) {
    // Read from the medium itself, past the host's cache.
    volume = mount_fat12(*medium.image, &error, true);
    if (volume && mounted_ && &medium == this->medium() && &diskette == &medium.current())
      record.differs_from_written = mounted_->differs_on_medium();
  }
  if (volume) counted = volume.get();
  if (counted) error = count_contents(*counted, &record.contents);
  if (error == FsError::none) error = counted->free_bytes(&record.free_bytes);
  if (error == FsError::none && use_ == MediaUse::dry_run)
    error = list_tree(*counted, &record.tree);
  record.count_error = error;
}

std::vector<MediumCheck> FloppyDrive::verify() {
  flush();
  std::vector<MediumCheck> checks;
  for (const std::unique_ptr<Medium>& medium : media_) {
    MediumCheck check;
    check.name = medium->path;
    // The blanks in memory are never another diskette: one record each.
    check.disks = medium->current().record.disks;
    check.inserted = medium->current().record.inserted;
    FsError error = FsError::none;
    std::unique_ptr<Volume> expected = mount_fat12(*medium->image, &error);
    std::unique_ptr<Volume> actual;
    if (expected && medium->given_folder) {
      std::string message;
      actual = open_host_directory(medium->path, false, &message);
      if (!actual) error = FsError::not_ready;
    } else if (expected) {
      actual = mount_fat12(*medium->given, &error);
    }
    VolumeContents contents;
    if (actual) error = compare_trees(*expected, *actual, &check.differences);
    if (error == FsError::none) error = count_contents(*expected, &contents);
    check.files = contents.files;
    check.error = error;
    checks.push_back(std::move(check));
  }
  return checks;
}

DisketteRecord FloppyDrive::diskette_in_drive() {
  Medium* current = medium();
  if (current == nullptr) return DisketteRecord{};
  if (!current->current().counted) count(*current, current->current());
  return current->current().record;
}

std::vector<const FloppyDrive::Medium*> FloppyDrive::skipped_media() const {
  std::vector<const Medium*> skipped;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    const Medium* listed = slots_[slot].medium;
    if (listed == nullptr || ever_written(*listed)) continue;
    for (size_t later = slot + 1; later < slots_.size(); ++later)
      if (slots_[later].medium != nullptr && ever_written(*slots_[later].medium)) {
        skipped.push_back(listed);
        break;
      }
  }
  return skipped;
}

bool FloppyDrive::merged_or_skipped() const {
  for (const std::unique_ptr<Medium>& medium : media_)
    for (const Diskette& diskette : medium->diskettes)
      if (diskette.record.disks.size() > 1) return true;
  return !skipped_media().empty();
}

std::vector<DisketteRecord> FloppyDrive::diskettes(bool from_medium) {
  const std::vector<const Medium*> skipped = skipped_media();
  std::vector<DisketteRecord> records;
  for (const std::unique_ptr<Medium>& medium : media_) {
    for (Diskette& diskette : medium->diskettes) {
      diskette.record.skipped =
          std::find(skipped.begin(), skipped.end(), medium.get()) != skipped.end();
      const bool in_drive = medium.get() == this->medium() && &diskette == &medium->current();
      records.push_back(diskette.record);
      // Ejected diskettes were counted when they left; this one is counted now.
      if (diskette.counted || &diskette != &medium->current()) continue;
      TreeFigures figures;
      if (!from_medium && in_drive && mounted_ && mounted_->written_figures(&figures)) {
        DisketteRecord& live = records.back();
        live.count_error = FsError::none;
        live.contents = VolumeContents{};
        live.contents.files = figures.files;
        live.contents.file_bytes = figures.file_bytes;
        live.free_bytes = figures.free_bytes;
        continue;
      }
      count(*medium, diskette);
      records.back() = diskette.record;
    }
  }
  return records;
}

}  // namespace host
