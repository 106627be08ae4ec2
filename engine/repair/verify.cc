// VerifyLibrary: the checks, run on each record as ScanLibrary takes it, then on the whole scan.
#include "engine/repair/verify.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "engine/record/libdata.h"
#include "engine/repair/library_scan.h"

namespace {

// An entry as a report names it: its place in the sequence, its kind and name.
// In 32 bits: the scan reads no offset past INT32_MAX, so no entry's place in the sequence is
// past it either.
struct Place {
  s32 offset = 0;
  s32 index = -1;  // -1: no entry
  s32 version = 0;  // of a version
  s16 type = 0;
};

Place PlaceOf(const ScannedEntry& e) {
  return {static_cast<s32>(e.offset), static_cast<s32>(e.index), e.version.version, e.header.type};
}

std::string Describe(const Place& p, const std::string& name) {
  std::string where = "entry " + std::to_string(p.index + 1) + ", ";
  switch (p.type) {
    case kTypeFile:
      return where + "version " + std::to_string(p.version) + " of " + name;
    case kTypeData:
      return where + "data item " + name;
    case kTypeGroup:
      return where + "group " + name;
    case kTypeClass:
      return where + "class " + name;
    default:
      return where + "member record " + name;
  }
}

// Open addressing over 64-bit slots, 0 standing for an empty one, kept at most half full: the
// table under NameNumbers and VersionKeys. Flat, so that a lookup is a probe or a few and a value
// costs no allocation of its own.
class FlatSlots {
 public:
  // The slot that holds what matches(slot) accepts, else the empty slot where it belongs; the
  // search starts at hash.
  template <class Matches>
  std::uint64_t& Find(std::size_t hash, Matches matches) {
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      std::uint64_t& slot = slots_[i];
      if (slot == 0 || matches(slot)) return slot;
    }
  }
  // Room for a value beside used ones; hash_of(slot) is the hash a stored slot was found by.
  template <class HashOf>
  void MakeRoom(std::size_t used, HashOf hash_of) {
    if (2 * (used + 1) <= slots_.size()) return;
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
    for (std::uint64_t slot : old) {
      if (slot != 0) Find(hash_of(slot), [](std::uint64_t) { return false; }) = slot;
    }
  }

 private:
  std::size_t Mask() const { return slots_.size() - 1; }
  std::vector<std::uint64_t> slots_;
};

// Gives each distinct name a number, from 0 in the order met (names up to 15 characters stay
// inside their strings: no allocation per name).
class NameNumbers {
 public:
  // The number of name; added tells whether it was given now.
  std::uint32_t Number(const std::string& name, bool* added) {
    // A member's record and its first version stand side by side: the name asked for last comes
    // back without a probe.
    if (!names_.empty() && names_[last_] == name) {
      *added = false;
      return last_;
    }
    last_ = Lookup(name, added);
    return last_;
  }
  const std::string& Name(std::uint32_t number) const { return names_[number]; }
  void Reserve(std::size_t count) { names_.reserve(count); }

 private:
  std::uint32_t Lookup(const std::string& name, bool* added) {
    // A slot holds 32 bits of the name's hash above its number + 1.
    slots_.MakeRoom(names_.size(), [](std::uint64_t slot) { return slot >> 32; });
    auto tag = static_cast<std::uint32_t>(std::hash<std::string>{}(name));
    std::uint64_t& slot = slots_.Find(tag, [&](std::uint64_t held) {
      return held >> 32 == tag && names_[static_cast<std::uint32_t>(held) - 1] == name;
    });
    *added = slot == 0;
    if (*added) {
      names_.push_back(name);
      slot = std::uint64_t{tag} << 32 | names_.size();
    }
    return static_cast<std::uint32_t>(slot) - 1;
  }

  std::vector<std::string> names_;
  FlatSlots slots_;
  std::uint32_t last_ = 0;
};

// A set of 64-bit keys below the largest.
class KeySet {
 public:
  // Whether key was new.
  bool Insert(std::uint64_t key) {
    // A slot holds its key + 1.
    slots_.MakeRoom(count_, [](std::uint64_t slot) { return Mixed(slot - 1); });
    std::uint64_t& slot = slots_.Find(Mixed(key), [key](std::uint64_t held) { return held == key + 1; });
    if (slot != 0) return false;
    slot = key + 1;
    ++count_;
    return true;
  }

 private:
  // Spreads the bits of key over the hash (splitmix64's finish).
  static std::size_t Mixed(std::uint64_t key) {
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9ULL;
    key = (key ^ (key >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(key ^ (key >> 31));
  }
  std::size_t count_ = 0;
  FlatSlots slots_;
};

// Where verify's problems come from, in the order each kind is reported for one offset.
enum Phase { kHeader, kGaps, kCounts, kRecords, kUniqueness, kMembers, kDataItems, kPhases };

// The checks, fed one record at a time as the scan takes it, then finished on the whole scan.
// What it keeps of a record is what a later check needs (per member its versions' counts, per
// member record its counts), not the record.
class Checker {
 public:
  explicit Checker(VerifyReport& report) : report_(report) {}

  void Take(const LibraryScan& scan, const ScannedEntry& e) {
    if (!reserved_) Reserve(scan);
    CheckRecord(scan, e);
    if (e.header.type == kTypeFile || e.header.type == kTypeModule) {
      bool added = false;
      std::uint32_t number = names_.Number(e.name, &added);
      if (added) members_.emplace_back();
      CheckMemberUniqueness(e, number);
      NoteForMembers(e, number);
    } else {
      CheckSetUniqueness(e);
    }
    active_ += e.IsActive() ? 1 : 0;
  }

  void Finish(const LibraryScan& scan) {
    for (const std::string& fault : scan.header_faults) Problem(kHeader, 0, "header", fault);
    for (const ScanGap& gap : scan.gaps) CheckGap(gap);
    CheckCounts(scan);
    // With a record lost, counts and references would only repeat that fault.
    if (scan.gaps.empty()) {
      CheckMembersAgainstVersions();
      CheckDataItems(scan);
    }
    report_.entries_checked = scan.entries_taken;
    for (std::vector<VerifyProblem>& phase : problems_) {
      std::move(phase.begin(), phase.end(), std::back_inserter(report_.problems));
    }
  }

 private:
  // A member's versions, and whether an active member record names it.
  struct Member {
    s32 active = 0;
    s32 deleted = 0;
    s32 highest = 0;
    s32 highest_active = 0;  // of the active versions met so far
    Place first;             // its first version
    bool recorded = false;
  };
  struct MemberRecord {
    Place place;
    std::uint32_t member = 0;  // its name's number
    s32 active_count = 0, deleted_count = 0, last_version = 0;
  };

  void Problem(Phase phase, std::int64_t offset, std::string entry, std::string what) {
    problems_[phase].push_back({offset, std::move(entry), std::move(what)});
  }
  void Problem(Phase phase, const ScannedEntry& e, std::string what) {
    Problem(phase, e.offset, Describe(PlaceOf(e), e.name), std::move(what));
  }
  void Problem(const Place& place, const std::string& name, std::string what) {
    Problem(kMembers, place.offset, Describe(place, name), std::move(what));
  }

  // Room for what the header says the file holds (a member has a version and a member record,
  // mostly), so that the lists are not copied as they grow; a count that the file's length
  // cannot hold is not believed.
  void Reserve(const LibraryScan& scan) {
    reserved_ = true;
    constexpr std::int64_t kSmallestMember = kVersionDataOffset + 4;  // a version at least
    std::int64_t members =
        scan.header_sound ? std::min(scan.CountedEntries() / 2, scan.file_length / kSmallestMember)
                          : 0;
    auto count = static_cast<std::size_t>(members);
    names_.Reserve(count);
    members_.reserve(count);
    records_.reserve(count);
    version_log_.reserve(count);
  }

  void CheckGap(const ScanGap& gap) {
    std::string entry = "entry " + std::to_string(gap.index + 1);
    if (gap.resumed_at >= 0) {
      Problem(kGaps, gap.offset, entry,
              std::string("unreadable record (") + RecordFaultText(gap.fault) +
                  "); the next whole entry stands at offset " + std::to_string(gap.resumed_at));
    } else if (gap.fault == RecordFault::kTruncated) {
      Problem(kGaps, gap.offset, entry, "torn tail: the record runs past the end of the file");
    } else {
      Problem(kGaps, gap.offset, entry,
              std::string("unreadable record (") + RecordFaultText(gap.fault) +
                  "); no whole entry follows up to the end of the file");
    }
  }

  void CheckCounts(const LibraryScan& scan) {
    if (!scan.header_sound || !scan.gaps.empty()) return;
    const LibraryHeader& h = scan.header;
    std::int64_t found = scan.entries_taken;
    if (found < scan.CountedEntries()) {
      Problem(kCounts, scan.end, "header",
              "the header counts " + std::to_string(scan.CountedEntries()) +
                  " entries, the file ends after " + std::to_string(found));
      return;
    }
    if (scan.trailing_entry >= 0) {
      Problem(kCounts, scan.trailing_entry, "header",
              "a whole entry stands behind the " + std::to_string(found) +
                  " entries the header counts");
      return;
    }
    if (active_ != h.active_entries) {
      Problem(kCounts, 0, "header",
              "the header counts " + std::to_string(h.active_entries) + " active and " +
                  std::to_string(h.deleted_entries) + " deleted entries, the file holds " +
                  std::to_string(active_) + " and " + std::to_string(found - active_));
    }
  }

  void CheckSlots(const LibraryScan& scan, const ScannedEntry& e, const char* kind,
                  const s32* slots, std::size_t count, s32 highest) {
    if (!scan.header_sound) return;
    // A sound header's highest numbers are not negative: as unsigned, a negative slot stands
    // above them too. One pass without a branch first, since nearly every slot is good.
    auto limit = static_cast<std::uint32_t>(highest);
    bool any_bad = false;
    for (std::size_t i = 0; i < count; ++i) any_bad |= static_cast<std::uint32_t>(slots[i]) > limit;
    if (!any_bad) return;
    for (std::size_t i = 0; i < count; ++i) {
      if (slots[i] < 0 || slots[i] > highest) {
        Problem(kRecords, e,
                std::string(kind) + " slot " + std::to_string(i + 1) + " holds " +
                    std::to_string(slots[i]) + ", above the highest number given (" +
                    std::to_string(highest) + ")");
      }
    }
  }

  void CheckRecord(const LibraryScan& scan, const ScannedEntry& e) {
    if (!e.OffsetMatches()) {
      Problem(kRecords, e, "the offset field holds " + std::to_string(e.header.offset));
    }
    if (e.header.type == kTypeFile || e.header.type == kTypeData) {
      if (!e.ChecksumMatches()) {
        Problem(kRecords, e,
                "checksum is " + std::to_string(e.computed_checksum) + ", the record says " +
                    std::to_string(e.stored_checksum));
      }
    }
    const LibraryHeader& h = scan.header;
    switch (e.header.type) {
      case kTypeFile:
        if (e.name.empty() || e.name.size() > kMemberNameLength) {
          Problem(kRecords, e, "the member name is empty or longer than 12 characters");
        }
        if (e.version.version < 1) Problem(kRecords, e, "version number below 1");
        CheckSlots(scan, e, "class", e.version.class_slots, kVersionClassSlots, h.highest_class);
        break;
      case kTypeGroup:
      case kTypeClass: {
        s32 highest = e.header.type == kTypeGroup ? h.highest_group : h.highest_class;
        if (e.number < 1 || (scan.header_sound && e.number > highest)) {
          Problem(kRecords, e,
                  "number " + std::to_string(e.number) + " outside 1 to " +
                      std::to_string(highest));
        }
        break;
      }
      case kTypeModule:
        CheckSlots(scan, e, "group", e.group_slots.data(), e.group_slots.size(),
                   h.highest_group);
        CheckSlots(scan, e, "class", e.class_slots.data(), e.class_slots.size(),
                   h.highest_class);
        break;
      default:
        break;
    }
    if (e.header.type != kTypeFile && e.name.empty()) {
      Problem(kRecords, e, "the record has no name");
    }
  }

  // No two active entries of one kind share a name (versions: a name and a number), and no two
  // active groups or classes share a number. Data items may: a compressed library holds its own
  // fresh items beside the copied ones, which lookups find first.
  void CheckMemberUniqueness(const ScannedEntry& e, std::uint32_t member) {
    if (!e.IsActive()) return;
    if (e.header.type == kTypeFile) {
      if (!NewVersion(member, e.version.version)) {
        Problem(kUniqueness, e, "a second active version with this number");
      }
      return;
    }
    bool& recorded = members_[member].recorded;
    if (recorded) Problem(kUniqueness, e, "a second active entry of this kind with this name");
    recorded = true;
  }

  // Whether no active version of member had number before. A library gives each version of a
  // member a higher number than the last, so a number above every active one met so far is new:
  // the keys are only logged, in file order. At the first that is not, the log goes into a set,
  // which answers from then on.
  bool NewVersion(std::uint32_t member, s32 number) {
    std::uint64_t key = std::uint64_t{member} << 32 | static_cast<std::uint32_t>(number);
    Member& v = members_[member];
    bool above = v.active == 0 || number > v.highest_active;  // (counted after this check)
    if (above) v.highest_active = number;
    if (!in_set_) {
      if (above) {
        version_log_.push_back(key);
        return true;
      }
      for (std::uint64_t logged : version_log_) version_set_.Insert(logged);
      version_log_ = {};
      in_set_ = true;
    }
    return version_set_.Insert(key);
  }

  void CheckSetUniqueness(const ScannedEntry& e) {
    if (!e.IsActive() || e.header.type == kTypeData) return;
    if (!set_names_.insert({e.header.type, e.name}).second) {
      Problem(kUniqueness, e, "a second active entry of this kind with this name");
    }
    if (!set_numbers_.insert({e.header.type, e.number}).second) {
      Problem(kUniqueness, e,
              "a second active entry of this kind with number " + std::to_string(e.number));
    }
  }

  void NoteForMembers(const ScannedEntry& e, std::uint32_t member) {
    if (e.header.type == kTypeFile) {
      Member& v = members_[member];
      (e.IsActive() ? v.active : v.deleted) += 1;
      v.highest = std::max(v.highest, e.version.version);
      if (v.first.index < 0) v.first = PlaceOf(e);
    } else if (e.IsActive()) {
      records_.push_back(
          {PlaceOf(e), member, e.active_count, e.deleted_count, e.last_version});
    }
  }

  void CheckMembersAgainstVersions() {
    for (const MemberRecord& r : records_) {
      const Member& v = members_[r.member];
      const std::string& name = names_.Name(r.member);
      if (r.active_count != v.active) {
        Problem(r.place, name, "counts " + std::to_string(r.active_count) +
                                   " active versions, the file holds " + std::to_string(v.active));
      }
      if (r.deleted_count < v.deleted) {
        Problem(r.place, name, "counts " + std::to_string(r.deleted_count) +
                                   " deleted versions, the file holds " +
                                   std::to_string(v.deleted));
      }
      if (r.last_version < v.highest) {
        Problem(r.place, name, "last version " + std::to_string(r.last_version) +
                                   " is below version " + std::to_string(v.highest) +
                                   " in the file");
      }
    }
    // In the order of their names.
    std::vector<std::uint32_t> unrecorded;
    for (std::uint32_t number = 0; number < members_.size(); ++number) {
      const Member& v = members_[number];
      if (v.first.index >= 0 && !v.recorded) unrecorded.push_back(number);
    }
    std::sort(unrecorded.begin(), unrecorded.end(), [this](std::uint32_t a, std::uint32_t b) {
      return names_.Name(a) < names_.Name(b);
    });
    for (std::uint32_t number : unrecorded) {
      const std::string& name = names_.Name(number);
      Problem(members_[number].first, name, "no active member record for " + name);
    }
  }

  void CheckDataItems(const LibraryScan& scan) {
    for (const char* item : {kDescriptionItem, kPasswordItem}) {
      if (scan.DataItem(item) == nullptr) {
        Problem(kDataItems, scan.first_entry, "header", std::string("no active data item ") + item);
      }
    }
  }

  VerifyReport& report_;
  std::vector<VerifyProblem> problems_[kPhases];
  std::int64_t active_ = 0;
  NameNumbers names_;             // of members, from versions and member records
  std::vector<Member> members_;  // by their names' numbers
  // Active versions met: a name's number above, a version number below.
  std::vector<std::uint64_t> version_log_;
  KeySet version_set_;
  bool in_set_ = false;
  bool reserved_ = false;
  std::set<std::pair<s16, std::string>> set_names_;  // of groups and classes
  std::set<std::pair<s16, s32>> set_numbers_;
  std::vector<MemberRecord> records_;  // the active member records, in file order
};

}  // namespace

VerifyReport VerifyLibrary(const char* path, LibraryScan* scanned) {
  VerifyReport report;
  Checker checker(report);
  LibraryScan scan = ScanLibrary(
      path, [&checker](const LibraryScan& so_far, const ScannedEntry& e) { checker.Take(so_far, e); });
  report.opened = scan.opened;
  if (scan.opened) checker.Finish(scan);
  std::stable_sort(
      report.problems.begin(), report.problems.end(),
      [](const VerifyProblem& a, const VerifyProblem& b) { return a.offset < b.offset; });
  if (scanned != nullptr) *scanned = std::move(scan);
  return report;
}
