// VerifyLibrary: the checks, run over what ScanLibrary read.
#include "engine/repair/verify.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "engine/record/libdata.h"
#include "engine/repair/library_scan.h"

namespace {

std::string Describe(const ScannedEntry& e) {
  std::string where = "entry " + std::to_string(e.index + 1) + ", ";
  switch (e.header.type) {
    case kTypeFile:
      return where + "version " + std::to_string(e.version.version) + " of " + e.name;
    case kTypeData:
      return where + "data item " + e.name;
    case kTypeGroup:
      return where + "group " + e.name;
    case kTypeClass:
      return where + "class " + e.name;
    default:
      return where + "member record " + e.name;
  }
}

class Checker {
 public:
  Checker(const LibraryScan& scan, VerifyReport& report) : scan_(scan), report_(report) {}

  void Run() {
    for (const std::string& fault : scan_.header_faults) Problem(0, "header", fault);
    for (const ScanGap& gap : scan_.gaps) CheckGap(gap);
    CheckCounts();
    for (const ScannedEntry& e : scan_.entries) CheckRecord(e);
    CheckUniqueness();
    // With a record lost, counts and references would only repeat that fault.
    if (scan_.gaps.empty()) {
      CheckMembersAgainstVersions();
      CheckDataItems();
    }
    report_.entries_checked = static_cast<std::int64_t>(scan_.entries.size());
  }

 private:
  void Problem(std::int64_t offset, std::string entry, std::string what) {
    report_.problems.push_back({offset, std::move(entry), std::move(what)});
  }
  void Problem(const ScannedEntry& e, std::string what) {
    Problem(e.offset, Describe(e), std::move(what));
  }

  void CheckGap(const ScanGap& gap) {
    std::string entry = "entry " + std::to_string(gap.index + 1);
    if (gap.resumed_at >= 0) {
      Problem(gap.offset, entry,
              std::string("unreadable record (") + RecordFaultText(gap.fault) +
                  "); the next whole entry stands at offset " + std::to_string(gap.resumed_at));
    } else if (gap.fault == RecordFault::kTruncated) {
      Problem(gap.offset, entry, "torn tail: the record runs past the end of the file");
    } else {
      Problem(gap.offset, entry,
              std::string("unreadable record (") + RecordFaultText(gap.fault) +
                  "); no whole entry follows up to the end of the file");
    }
  }

  void CheckCounts() {
    if (!scan_.header_sound || !scan_.gaps.empty()) return;
    const LibraryHeader& h = scan_.header;
    auto found = static_cast<std::int64_t>(scan_.entries.size());
    if (found < scan_.CountedEntries()) {
      Problem(scan_.end, "header",
              "the header counts " + std::to_string(scan_.CountedEntries()) +
                  " entries, the file ends after " + std::to_string(found));
      return;
    }
    if (scan_.trailing_entry >= 0) {
      Problem(scan_.trailing_entry, "header",
              "a whole entry stands behind the " + std::to_string(found) +
                  " entries the header counts");
      return;
    }
    std::int64_t active = 0;
    for (const ScannedEntry& e : scan_.entries) active += e.IsActive() ? 1 : 0;
    if (active != h.active_entries) {
      Problem(0, "header",
              "the header counts " + std::to_string(h.active_entries) + " active and " +
                  std::to_string(h.deleted_entries) + " deleted entries, the file holds " +
                  std::to_string(active) + " and " + std::to_string(found - active));
    }
  }

  void CheckSlots(const ScannedEntry& e, const char* kind, const s32* slots, std::size_t count,
                  s32 highest) {
    if (!scan_.header_sound) return;
    for (std::size_t i = 0; i < count; ++i) {
      if (slots[i] < 0 || slots[i] > highest) {
        Problem(e, std::string(kind) + " slot " + std::to_string(i + 1) + " holds " +
                       std::to_string(slots[i]) + ", above the highest number given (" +
                       std::to_string(highest) + ")");
      }
    }
  }

  void CheckRecord(const ScannedEntry& e) {
    if (!e.OffsetMatches()) {
      Problem(e, "the offset field holds " + std::to_string(e.header.offset));
    }
    if (e.header.type == kTypeFile || e.header.type == kTypeData) {
      if (!e.ChecksumMatches()) {
        Problem(e, "checksum is " + std::to_string(e.computed_checksum) + ", the record says " +
                       std::to_string(e.stored_checksum));
      }
    }
    switch (e.header.type) {
      case kTypeFile:
        if (e.name.empty() || e.name.size() > kMemberNameLength) {
          Problem(e, "the member name is empty or longer than 12 characters");
        }
        if (e.version.version < 1) Problem(e, "version number below 1");
        CheckSlots(e, "class", e.version.class_slots, kVersionClassSlots,
                   scan_.header.highest_class);
        break;
      case kTypeGroup:
      case kTypeClass: {
        s32 highest =
            e.header.type == kTypeGroup ? scan_.header.highest_group : scan_.header.highest_class;
        if (e.number < 1 || (scan_.header_sound && e.number > highest)) {
          Problem(
              e, "number " + std::to_string(e.number) + " outside 1 to " + std::to_string(highest));
        }
        break;
      }
      case kTypeModule:
        CheckSlots(e, "group", e.group_slots.data(), e.group_slots.size(),
                   scan_.header.highest_group);
        CheckSlots(e, "class", e.class_slots.data(), e.class_slots.size(),
                   scan_.header.highest_class);
        break;
      default:
        break;
    }
    if (e.header.type != kTypeFile && e.name.empty()) Problem(e, "the record has no name");
  }

  // No two active entries of one kind share a name (versions: a name and a number), and no two
  // active groups or classes share a number. Data items may: a compressed library holds its own
  // fresh items beside the copied ones, which lookups find first.
  void CheckUniqueness() {
    std::set<std::pair<s16, std::string>> names;
    std::set<std::pair<std::string, s32>> versions;
    std::set<std::pair<s16, s32>> numbers;
    for (const ScannedEntry& e : scan_.entries) {
      if (!e.IsActive()) continue;
      if (e.header.type == kTypeFile) {
        if (!versions.insert({e.name, e.version.version}).second) {
          Problem(e, "a second active version with this number");
        }
        continue;
      }
      if (e.header.type == kTypeData) continue;
      if (!names.insert({e.header.type, e.name}).second) {
        Problem(e, "a second active entry of this kind with this name");
      }
      bool numbered = e.header.type == kTypeGroup || e.header.type == kTypeClass;
      if (numbered && !numbers.insert({e.header.type, e.number}).second) {
        Problem(e, "a second active entry of this kind with number " + std::to_string(e.number));
      }
    }
  }

  struct VersionsOf {
    s32 active = 0;
    s32 deleted = 0;
    s32 highest = 0;
    const ScannedEntry* first = nullptr;
  };

  void CheckMembersAgainstVersions() {
    std::map<std::string, VersionsOf> members;
    for (const ScannedEntry& e : scan_.entries) {
      if (e.header.type != kTypeFile) continue;
      VersionsOf& v = members[e.name];
      (e.IsActive() ? v.active : v.deleted) += 1;
      v.highest = std::max(v.highest, e.version.version);
      if (v.first == nullptr) v.first = &e;
    }
    std::set<std::string> recorded;
    for (const ScannedEntry& e : scan_.entries) {
      if (e.header.type != kTypeModule || !e.IsActive()) continue;
      recorded.insert(e.name);
      const VersionsOf& v = members[e.name];
      if (e.active_count != v.active) {
        Problem(e, "counts " + std::to_string(e.active_count) +
                       " active versions, the file holds " + std::to_string(v.active));
      }
      if (e.deleted_count < v.deleted) {
        Problem(e, "counts " + std::to_string(e.deleted_count) +
                       " deleted versions, the file holds " + std::to_string(v.deleted));
      }
      if (e.last_version < v.highest) {
        Problem(e, "last version " + std::to_string(e.last_version) + " is below version " +
                       std::to_string(v.highest) + " in the file");
      }
    }
    for (const auto& [name, v] : members) {
      if (v.first != nullptr && recorded.count(name) == 0) {
        Problem(*v.first, "no active member record for " + name);
      }
    }
  }

  void CheckDataItems() {
    for (const char* item : {kDescriptionItem, kPasswordItem}) {
      if (scan_.DataItem(item) == nullptr) {
        Problem(scan_.first_entry, "header", std::string("no active data item ") + item);
      }
    }
  }

  const LibraryScan& scan_;
  VerifyReport& report_;
};

}  // namespace

VerifyReport VerifyLibrary(const char* path) { return VerifyScan(ScanLibrary(path)); }

VerifyReport VerifyScan(const LibraryScan& scan) {
  VerifyReport report;
  report.opened = scan.opened;
  if (scan.opened) Checker(scan, report).Run();
  std::stable_sort(
      report.problems.begin(), report.problems.end(),
      [](const VerifyProblem& a, const VerifyProblem& b) { return a.offset < b.offset; });
  return report;
}
