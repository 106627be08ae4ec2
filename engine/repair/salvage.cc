// SalvageLibrary: choosing what survives in a scanned file and writing it as a new library. The
// file is scanned twice, keeping no record: the first scan chooses (keeping per member its counts,
// slots and version numbers, and where each chosen record stands), the second writes what was
// chosen, in file order. So memory grows with the members, not with the records.
#include "engine/repair/salvage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library.h"
#include "engine/repair/library_scan.h"
#include "engine/record/record_io.h"
#include "engine/storage/replacement_file.h"

namespace {

// What the rebuilt member record of one member will hold. Its lists live where the plan does (in
// the memory of the choice, see Salvager::plans_memory_).
struct MemberPlan {
  using allocator_type = std::pmr::polymorphic_allocator<>;
  explicit MemberPlan(const allocator_type& memory)
      : versions(memory), group_slots(memory), class_numbers(memory) {}

  s32 active = 0;
  s32 deleted = 0;
  s32 last_version = 0;
  std::pmr::vector<s32> versions;  // the numbers of the versions kept, ascending
  std::pmr::vector<s32> group_slots;
  std::pmr::vector<s32> class_numbers;  // one per class membership of a kept version
  bool record_taken = false;       // its slots and counts come from the first member record
  bool written = false;
};

std::string VersionText(const ScannedEntry& e) {
  return "version " + std::to_string(e.version.version) + " of " + e.name;
}

class Salvager {
 public:
  Salvager(const char* damaged, bool keep_bad_checksums, const char* new_password,
           SalvageReport& report)
      : damaged_(damaged),
        keep_bad_(keep_bad_checksums),
        new_password_(new_password != nullptr ? new_password : ""),
        report_(report) {}

  // The first scan, one record at a time in file order.
  void Choose(const ScannedEntry& e) {
    if (!e.IsActive() || e.name.empty()) return;
    switch (e.header.type) {
      case kTypeFile:
        ChooseVersion(e);
        break;
      case kTypeGroup:
      case kTypeClass:
        ChooseSet(e);
        break;
      case kTypeData:
        if (e.name != kDescriptionItem && e.name != kPasswordItem) last_item_[e.name] = e.offset;
        break;
      default:
        ChooseMember(e);
        break;
    }
  }

  // Once the first scan is done: what it found beside the records, and the slots that name a
  // group or class that did not survive cleared.
  void Settle(const LibraryScan& scan) {
    scan_ = &scan;
    LibraryHeader defaults = LibraryHeader::ForNewLibrary(0, 0);
    limits_ = scan.header_read && scan.header.HasPlausibleMaxima() ? scan.header : defaults;
    std::vector<SalvageNote> lost_records;
    lost_records.swap(report_.lost);
    for (const std::string& fault : scan.header_faults) Lost(0, "header: " + fault);
    for (const ScanGap& gap : scan.gaps) NoteGap(gap);
    report_.lost.insert(report_.lost.end(), lost_records.begin(), lost_records.end());
    for (auto& [name, plan] : members_) FilterSlots(plan);
  }

  // Writes the new library; the second scan must meet the records the first one chose, else
  // the file changed in between and nothing is written.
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
    bool written = true;
    LibraryScan again = ScanLibrary(damaged_, [&](const LibraryScan&, const ScannedEntry& e) {
      written = written && WriteChosen(e);
    });
    if (!written || chosen_met_ != chosen_.size() || again.entries_taken != scan_->entries_taken) {
      return false;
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
      what += "the rest of the file, " + std::to_string(scan_->file_length - gap.offset) + " bytes";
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
    MemberPlan& plan = PlanOf(e.name);
    auto place = std::lower_bound(plan.versions.begin(), plan.versions.end(), e.version.version);
    if (place != plan.versions.end() && *place == e.version.version) {
      return LoseVersion(e, VersionText(e) + ": a second version with this number");
    }
    plan.versions.insert(place, e.version.version);
    chosen_.push_back(e.offset);
    for (s32 slot : e.version.class_slots) {
      if (slot != 0) plan.class_numbers.push_back(slot);
    }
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
    chosen_.push_back(e.offset);
    Kept(e, kind + e.name);
  }

  void ChooseMember(const ScannedEntry& e) {
    MemberPlan& plan = PlanOf(e.name);
    if (plan.record_taken) return;
    plan.record_taken = true;
    plan.group_slots.assign(e.group_slots.begin(), e.group_slots.end());
    plan.deleted = std::max(e.deleted_count, 0);
    plan.last_version = std::max(plan.last_version, e.last_version);
  }

  MemberPlan& PlanOf(const std::string& name) {
    auto found = members_.find(std::string_view(name));
    if (found != members_.end()) return found->second;
    return members_.try_emplace(std::pmr::string(name, &plans_memory_)).first->second;
  }

  // Slots can be checked only once every group and class has been chosen.
  void FilterSlots(MemberPlan& plan) {
    for (s32& slot : plan.group_slots) {
      if (groups_.count(slot) == 0) slot = 0;
    }
    std::erase_if(plan.class_numbers, [this](s32 slot) { return classes_.count(slot) == 0; });
  }

  // Whether the first scan chose the record (a version, group or class); each met is counted
  // only when it is still the record chosen there, so that a file changed in place in between
  // gives no new library.
  bool Chosen(const ScannedEntry& e) {
    if (!std::binary_search(chosen_.begin(), chosen_.end(), e.offset)) return false;
    if (StillChosen(e)) ++chosen_met_;
    return true;
  }

  // Whether the record met at a chosen place is one the first scan chose: a version of a member
  // planned with its number and as sound as it was, a group or class of a number and name kept.
  bool StillChosen(const ScannedEntry& e) const {
    if (e.header.type == kTypeFile) {
      auto plan = members_.find(std::string_view(e.name));
      return plan != members_.end() && (keep_bad_ || e.ChecksumMatches()) &&
             std::binary_search(plan->second.versions.begin(), plan->second.versions.end(),
                                e.version.version);
    }
    bool group = e.header.type == kTypeGroup;
    return (group ? groups_ : classes_).count(e.number) != 0 &&
           (group ? group_names_ : class_names_).count(e.name) != 0;
  }

  void CopyLimits() {
    header_.max_group_number = limits_.max_group_number;
    header_.max_class_number = limits_.max_class_number;
    header_.max_groups_per_module = limits_.max_groups_per_module;
    header_.max_classes_per_module = limits_.max_classes_per_module;
    header_.max_active_count = limits_.max_active_count;
    bool old_sound = scan_->header_sound;
    header_.highest_group = old_sound ? scan_->header.highest_group : 0;
    header_.highest_class = old_sound ? scan_->header.highest_class : 0;
    if (!groups_.empty())
      header_.highest_group = std::max(header_.highest_group, *groups_.rbegin());
    if (!classes_.empty()) {
      header_.highest_class = std::max(header_.highest_class, *classes_.rbegin());
    }
    if (old_sound) header_.creation_time = scan_->header.creation_time;
  }

  bool Counted(Result status) {
    if (status != Result::kOk) return false;
    header_.active_entries += 1;
    return true;
  }

  // The description or the password as the damaged library showed it, or blanks.
  // A damaged password is never taken for one: the new library gets new_password_ instead.
  bool WriteItem(const char* name, int width) {
    const ScannedEntry* item = scan_->DataItem(name);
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
        return !Chosen(e) || WriteVersion(e);
      case kTypeData: {
        auto it = last_item_.find(e.name);
        if (it == last_item_.end() || it->second != e.offset || !ItemKept(e)) return true;
        LIBDATA data(arena_, e.name.c_str(), e.text.c_str());
        return Counted(data.Write(target_));
      }
      case kTypeGroup:
      case kTypeClass: {
        if (!Chosen(e)) return true;
        LIBSET set(arena_, e.header.type, e.name.c_str(), e.text.c_str(), e.number);
        return Counted(set.Write(target_));
      }
      default:
        return !e.IsActive() || WriteMember(e.name);
    }
  }

  // A member's record stands where its old record stood, or in front of its first kept version.
  bool WriteMember(const std::string& name) {
    auto it = members_.find(std::string_view(name));
    if (it == members_.end() || it->second.written) return true;
    MemberPlan& plan = it->second;
    plan.written = true;
    s32 groups = plan.group_slots.empty() ? limits_.max_groups_per_module
                                          : static_cast<s32>(plan.group_slots.size());
    std::int64_t classes = std::int64_t{limits_.max_classes_per_module} * limits_.max_active_count;
    const auto& class_numbers = plan.class_numbers;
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
    // The bytes copied are summed again: read through another descriptor than the scan's, they
    // are those it summed only while no other file was put under the name.
    s32 copied = 0;
    return version.WriteHead(target) == Result::kOk &&
           ReadScannedData(source_, e,
                           [target, &copied](const char* bytes, std::size_t count) {
                             copied = SignedByteSum(bytes, static_cast<long>(count), copied);
                             return WriteAll(target, bytes, static_cast<s32>(count)) == Result::kOk;
                           }) &&
           (!e.has_checksum || copied == e.computed_checksum) && Counted(WriteAll(target, sum, 4));
  }

  const char* damaged_;
  const LibraryScan* scan_ = nullptr;  // the first scan, once settled
  bool keep_bad_;
  std::string new_password_;
  SalvageReport& report_;
  LibraryHeader limits_;
  LibraryHeader header_;
  FIO* source_ = nullptr;
  FIO* target_ = nullptr;
  std::vector<std::int64_t> chosen_;  // where the chosen records stand, ascending
  std::size_t chosen_met_ = 0;        // how many of them the second scan met
  std::set<s32> groups_, classes_;
  std::set<std::string> group_names_, class_names_;
  // Every member's plan, in memory of its own that is given back whole with the Salvager: mixed
  // with the report's lines, which outlive it, the freed plans would stay with the process while
  // the new library is opened again.
  std::pmr::monotonic_buffer_resource plans_memory_;
  std::pmr::map<std::pmr::string, MemberPlan, std::less<>> members_{&plans_memory_};
  std::map<std::string, std::int64_t> last_item_;  // where the last of each further data item stands
  EntryArena arena_;  // the texts and slots of the records written
};

// Chooses what survives in damaged and writes it to new_path; what the choice held is let go
// before the new library is opened again.
Result WriteSalvaged(const char* damaged, const char* new_path, bool keep_bad_checksums,
                     SalvageReport& report, const char* new_password) {
  Salvager salvager(damaged, keep_bad_checksums, new_password, report);
  LibraryScan scan = ScanLibrary(
      damaged, [&salvager](const LibraryScan&, const ScannedEntry& e) { salvager.Choose(e); });
  if (!scan.opened) return Result::kNotFound;
  if (CurrentFileSystem()->Identify(damaged) == CurrentFileSystem()->Identify(new_path)) {
    return Result::kWriteFailed;
  }
  salvager.Settle(scan);
  FIO source(damaged, "rb");
  ReplacementFile target(new_path, "wb");
  if (!source.IsOpen() || !target.IsOpen() || !salvager.Write(source, *target.File(), new_path) ||
      !target.Commit()) {
    return Result::kWriteFailed;
  }
  return Result::kOk;
}

}  // namespace

Result SalvageLibrary(const char* damaged, const char* new_path, bool keep_bad_checksums,
                      SalvageReport* report, const char* new_password) {
  *report = SalvageReport();
  if (new_path == nullptr || new_path[0] == '\0' || std::strlen(new_path) > kMaxLibraryName) {
    return Result::kWriteFailed;
  }
  Result written = WriteSalvaged(damaged, new_path, keep_bad_checksums, *report, new_password);
  if (written != Result::kOk) return written;
  LIBRARY check(new_path, "rb");
  return check.IsLoaded() ? Result::kOk : Result::kWriteFailed;
}
