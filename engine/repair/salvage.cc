// SalvageLibrary: choosing what survives in a scanned file and writing it as a new library.
#include "engine/repair/salvage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/library.h"
#include "engine/repair/library_scan.h"
#include "engine/record/record_io.h"
#include "engine/storage/replacement_file.h"

namespace {

// What the rebuilt member record of one member will hold.
struct MemberPlan {
  s32 active = 0;
  s32 deleted = 0;
  s32 last_version = 0;
  std::vector<s32> group_slots;
  std::vector<s32> class_numbers;  // one per class membership of a kept version
  bool written = false;
};

std::string VersionText(const ScannedEntry& e) {
  return "version " + std::to_string(e.version.version) + " of " + e.name;
}

class Salvager {
 public:
  Salvager(const LibraryScan& scan, bool keep_bad_checksums, const char* new_password,
           SalvageReport& report)
      : scan_(scan),
        keep_bad_(keep_bad_checksums),
        new_password_(new_password != nullptr ? new_password : ""),
        report_(report) {
    LibraryHeader defaults = LibraryHeader::ForNewLibrary(0, 0);
    const LibraryHeader& old = scan.header;
    limits_ = scan.header_read && old.HasPlausibleMaxima() ? old : defaults;
  }

  void Choose() {
    for (const std::string& fault : scan_.header_faults) Lost(0, "header: " + fault);
    for (const ScanGap& gap : scan_.gaps) NoteGap(gap);
    for (const ScannedEntry& e : scan_.entries) {
      if (!e.IsActive() || e.name.empty()) continue;
      switch (e.header.type) {
        case kTypeFile:
          ChooseVersion(e);
          break;
        case kTypeGroup:
        case kTypeClass:
          ChooseSet(e);
          break;
        case kTypeData:
          if (e.name != kDescriptionItem && e.name != kPasswordItem) last_item_[e.name] = &e;
          break;
        default:
          ChooseMember(e);
          break;
      }
    }
    for (auto& [name, plan] : members_) FilterGroupSlots(plan);
    CollectClassNumbers();
  }

  bool Write(FIO& source, FIO& target, const char* new_path) {
    source_ = &source;
    target_ = &target;
    std::size_t name_characters = std::strlen(new_path);
    header_ = LibraryHeader::ForNewLibrary(static_cast<s32>(name_characters), CalendarNow());
    CopyLimits();
    unsigned char bytes[kLibraryHeaderSize];
    header_.Encode(bytes);
    if (WriteAll(&target, bytes, kLibraryHeaderSize) != Result::kOk ||
        WriteAll(&target, new_path, static_cast<s32>(name_characters) + 1) != Result::kOk) {
      return false;
    }
    header_.active_entries = 0;
    if (!WriteItem(kDescriptionItem, kDescriptionLength) ||
        !WriteItem(kPasswordItem, kPasswordLength)) {
      return false;
    }
    for (const ScannedEntry& e : scan_.entries) {
      if (!WriteChosen(e)) return false;
    }
    header_.change_time = CalendarNow();
    header_.Encode(bytes);
    return target.Seek(0) && WriteAll(&target, bytes, kLibraryHeaderSize) == Result::kOk;
  }

 private:
  void Kept(const ScannedEntry& e, std::string what) {
    report_.kept.push_back({e.offset, std::move(what)});
  }
  void Lost(std::int64_t offset, std::string what) {
    report_.damaged = true;
    report_.lost.push_back({offset, std::move(what)});
  }

  void NoteGap(const ScanGap& gap) {
    std::string what = std::string("unreadable record (") + RecordFaultText(gap.fault) + "): ";
    if (gap.resumed_at >= 0) {
      what += std::to_string(gap.resumed_at - gap.offset) + " bytes skipped";
    } else {
      what += "the rest of the file, " + std::to_string(scan_.file_length - gap.offset) + " bytes";
    }
    Lost(gap.offset, what);
  }

  void ChooseVersion(const ScannedEntry& e) {
    if (e.name.size() > kMemberNameLength) {
      return LoseVersion(e, VersionText(e) + ": member name longer than 12 characters");
    }
    if (!e.ChecksumMatches() && !keep_bad_) {
      return LoseVersion(e, VersionText(e) + ": data do not match their checksum");
    }
    if (!versions_.insert({e.name, e.version.version}).second) {
      return LoseVersion(e, VersionText(e) + ": a second version with this number");
    }
    chosen_.insert(&e);
    MemberPlan& plan = members_[e.name];
    plan.active += 1;
    plan.last_version = std::max(plan.last_version, e.version.version);
    report_.versions_kept += 1;
    if (!e.ChecksumMatches()) report_.damaged = true;
    Kept(e, VersionText(e) + ", " + std::to_string(e.version.length) + " bytes" +
                (e.ChecksumMatches() ? "" : ", data do not match their checksum"));
  }

  void LoseVersion(const ScannedEntry& e, std::string why) {
    report_.versions_lost += 1;
    Lost(e.offset, std::move(why));
  }

  void ChooseSet(const ScannedEntry& e) {
    bool group = e.header.type == kTypeGroup;
    const char* kind = group ? "group " : "class ";
    std::set<s32>& numbers = group ? groups_ : classes_;
    std::set<std::string>& names = group ? group_names_ : class_names_;
    if (e.number < 1 || numbers.count(e.number) != 0 || !names.insert(e.name).second) {
      return Lost(e.offset, kind + e.name + ": its name or number is taken already");
    }
    numbers.insert(e.number);
    chosen_.insert(&e);
    Kept(e, kind + e.name);
  }

  void ChooseMember(const ScannedEntry& e) {
    MemberPlan& plan = members_[e.name];
    if (!module_seen_.insert(e.name).second) return;
    plan.group_slots = e.group_slots;
    plan.deleted = std::max(e.deleted_count, 0);
    plan.last_version = std::max(plan.last_version, e.last_version);
  }

  // Slots can be checked only once every group and class has been chosen.
  void FilterGroupSlots(MemberPlan& plan) {
    for (s32& slot : plan.group_slots) {
      if (groups_.count(slot) == 0) slot = 0;
    }
  }

  void CollectClassNumbers() {
    for (const ScannedEntry& e : scan_.entries) {
      if (e.header.type != kTypeFile || chosen_.count(&e) == 0) continue;
      for (s32 slot : e.version.class_slots) {
        if (slot != 0 && classes_.count(slot) != 0) members_[e.name].class_numbers.push_back(slot);
      }
    }
  }

  void CopyLimits() {
    header_.max_group_number = limits_.max_group_number;
    header_.max_class_number = limits_.max_class_number;
    header_.max_groups_per_module = limits_.max_groups_per_module;
    header_.max_classes_per_module = limits_.max_classes_per_module;
    header_.max_active_count = limits_.max_active_count;
    bool old_sound = scan_.header_sound;
    header_.highest_group = old_sound ? scan_.header.highest_group : 0;
    header_.highest_class = old_sound ? scan_.header.highest_class : 0;
    if (!groups_.empty())
      header_.highest_group = std::max(header_.highest_group, *groups_.rbegin());
    if (!classes_.empty()) {
      header_.highest_class = std::max(header_.highest_class, *classes_.rbegin());
    }
    if (old_sound) header_.creation_time = scan_.header.creation_time;
  }

  bool Counted(Result status) {
    if (status != Result::kOk) return false;
    header_.active_entries += 1;
    return true;
  }

  // The description or the password as the damaged library showed it, or blanks.
  // A damaged password is never taken for one: the new library gets new_password_ instead.
  bool WriteItem(const char* name, int width) {
    const ScannedEntry* item = scan_.DataItem(name);
    std::string value(static_cast<std::size_t>(width), ' ');
    bool password = std::strcmp(name, kPasswordItem) == 0;
    if (item != nullptr && password && !item->ChecksumMatches()) {
      value = new_password_ + value.substr(std::min(value.size(), new_password_.size()));
      Lost(item->offset, "data item DATE, the password: its value does not match its checksum; "
                         "the new library has " +
                             std::string(new_password_.empty() ? "no password"
                                                               : "the password given instead"));
    } else if (item != nullptr && ItemKept(*item)) {
      value = item->text;
    }
    LIBDATA data(arena_, name, value.c_str());
    return Counted(data.Write(target_));
  }

  // Whether a data item's value is kept, after its note: one that does not match its checksum
  // only with keep_bad_checksums.
  bool ItemKept(const ScannedEntry& item) {
    std::string what = "data item " + item.name;
    if (item.ChecksumMatches()) {
      Kept(item, what);
      return true;
    }
    if (!keep_bad_) {
      Lost(item.offset, what + ": its value does not match its checksum");
      return false;
    }
    report_.damaged = true;
    Kept(item, what + ", its value does not match its checksum");
    return true;
  }

  bool WriteChosen(const ScannedEntry& e) {
    switch (e.header.type) {
      case kTypeFile:
        return chosen_.count(&e) == 0 || WriteVersion(e);
      case kTypeData: {
        auto it = last_item_.find(e.name);
        if (it == last_item_.end() || it->second != &e || !ItemKept(e)) return true;
        LIBDATA data(arena_, e.name.c_str(), e.text.c_str());
        return Counted(data.Write(target_));
      }
      case kTypeGroup:
      case kTypeClass: {
        if (chosen_.count(&e) == 0) return true;
        LIBSET set(arena_, e.header.type, e.name.c_str(), e.text.c_str(), e.number);
        return Counted(set.Write(target_));
      }
      default:
        return !e.IsActive() || WriteMember(e.name);
    }
  }

  // A member's record stands where its old record stood, or in front of its first kept version.
  bool WriteMember(const std::string& name) {
    auto it = members_.find(name);
    if (it == members_.end() || it->second.written) return true;
    MemberPlan& plan = it->second;
    plan.written = true;
    s32 groups = plan.group_slots.empty() ? limits_.max_groups_per_module
                                          : static_cast<s32>(plan.group_slots.size());
    std::int64_t classes = std::int64_t{limits_.max_classes_per_module} * limits_.max_active_count;
    const std::vector<s32>& class_numbers = plan.class_numbers;
    classes = std::max<std::int64_t>(classes, static_cast<std::int64_t>(class_numbers.size()));
    LIBMODULE module(arena_, name.c_str(), groups, static_cast<s32>(classes));
    module.last_version = plan.last_version;
    module.active_count = plan.active;
    module.deleted_count = plan.deleted;
    std::copy(plan.group_slots.begin(), plan.group_slots.end(), module.GroupSlots());
    for (s32 number : class_numbers) module.ChangeClassSlot(arena_, number, true);
    return Counted(module.Write(target_));
  }

  bool WriteVersion(const ScannedEntry& e) {
    if (!WriteMember(e.name)) return false;
    VersionBody body = e.version;
    for (s32& slot : body.class_slots) {
      if (classes_.count(slot) == 0) slot = 0;
    }
    LIBFILE version(arena_, body);
    version.header.reserved = e.header.reserved;
    unsigned char sum[4];
    PutS32(sum, e.stored_checksum);
    FIO* target = target_;
    return version.WriteHead(target) == Result::kOk &&
           ReadScannedData(source_, e,
                           [target](const char* bytes, std::size_t count) {
                             return WriteAll(target, bytes, static_cast<s32>(count)) == Result::kOk;
                           }) &&
           Counted(WriteAll(target, sum, 4));
  }

  const LibraryScan& scan_;
  bool keep_bad_;
  std::string new_password_;
  SalvageReport& report_;
  LibraryHeader limits_;
  LibraryHeader header_;
  FIO* source_ = nullptr;
  FIO* target_ = nullptr;
  std::set<const ScannedEntry*> chosen_;
  std::set<std::pair<std::string, s32>> versions_;
  std::set<s32> groups_, classes_;
  std::set<std::string> group_names_, class_names_, module_seen_;
  std::map<std::string, MemberPlan> members_;
  std::map<std::string, const ScannedEntry*> last_item_;
  EntryArena arena_;  // the texts and slots of the records written
};

}  // namespace

Result SalvageLibrary(const char* damaged, const char* new_path, bool keep_bad_checksums,
                      SalvageReport* report, const char* new_password) {
  *report = SalvageReport();
  if (new_path == nullptr || new_path[0] == '\0' || std::strlen(new_path) > kMaxLibraryName) {
    return Result::kWriteFailed;
  }
  LibraryScan scan = ScanLibrary(damaged);
  if (!scan.opened) return Result::kNotFound;
  if (CurrentFileSystem()->Identify(damaged) == CurrentFileSystem()->Identify(new_path)) {
    return Result::kWriteFailed;
  }
  Salvager salvager(scan, keep_bad_checksums, new_password, *report);
  salvager.Choose();
  {
    FIO source(damaged, "rb");
    ReplacementFile target(new_path, "wb");
    if (!source.IsOpen() || !target.IsOpen() || !salvager.Write(source, *target.File(), new_path) ||
        !target.Commit()) {
      return Result::kWriteFailed;
    }
  }
  LIBRARY check(new_path, "rb");
  return check.IsLoaded() ? Result::kOk : Result::kWriteFailed;
}
