// LIBRARY: groups of members and classes of versions: creating them, memberships, extracting a
// whole group or class, deleting a class.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/storage/replacement_file.h"

namespace {

// The text of a version number, as the group and class operations pass it on.
std::string DecimalText(s32 number) { return std::to_string(number); }

// A writable copy of a stored name, since lookups fold the text they are given in place.
std::string NameCopy(const char* name) { return name; }

}  // namespace

// Groups and classes differ here only in the type passed on, which selects the names searched and
// the number counter used.
Result LIBRARY::AddGroup(char* name, const char* description) {
  return AddSet(kTypeGroup, name, description);
}

Result LIBRARY::AddClass(char* name, const char* description) {
  return AddSet(kTypeClass, name, description);
}

Result LIBRARY::AddSet(s16 type, char* name, const char* description) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  if (name == nullptr) return Result::kNoName;
  LIBENTRY* existing = nullptr;
  // The search is limited to one type, so a group and a class may share a name.
  last_status_ = Find(name, nullptr, type, &existing);
  if (existing != nullptr) return Result::kExists;
  if (std::strlen(name) > kMaxVariableString) return Result::kNoName;
  std::string kept_description = description ? description : "";
  if (kept_description.size() > kMaxVariableString) kept_description.resize(kMaxVariableString);

  // A reference into header_, so raising it below changes the header itself. With highest_group at
  // 7 the new group is made with number 8, and the counter becomes 8 only after the record is
  // written, just before the commit.
  s32& highest = type == kTypeGroup ? header_.highest_group : header_.highest_class;
  if (highest == INT32_MAX) return Result::kWriteFailed;  // numbers are never reused: none is left
  // A record that is never written stays unused in the arena until the library closes.
  LIBSET* set = MakeSet(*arena_, type, name, kept_description.c_str(), highest + 1);
  if (!FitsInFile(set->StoredSize())) return Result::kWriteFailed;
  Result status = SeekAppend();
  if (status == Result::kOk) status = set->Write(file_.get());
  if (status == Result::kOk) {
    highest += 1;
    status = CommitAppended(1, file_->Tell());
  }
  // From SeekAppend() on, a failure goes through Finish() instead of a plain return, since the
  // file may already have been written to. The set is inserted only after its commit succeeded.
  if (status != Result::kOk) return access.Finish(status);
  Insert(set);
  return access.Finish(Result::kOk);
}

Result LIBRARY::AddToGroup(char* member, char* group) {
  return ChangeGroupMembership(member, group, true);
}

Result LIBRARY::RemoveFromGroup(char* member, char* group) {
  return ChangeGroupMembership(member, group, false);
}

// Membership is kept in the member's record, as the group's number in one of its group slots; the
// group's own record is not touched.
Result LIBRARY::ChangeGroupMembership(char* member, char* group_name, bool add) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) {
    // A library that is not loaded is reported as kNotFound here, while the class counterpart
    // passes kNoLibrary through.
    return access.status() == Result::kNoLibrary ? Result::kNotFound : access.status();
  }
  LIBGROUP* group = nullptr;
  if (Find(group_name, nullptr, kTypeGroup, &group) != Result::kOk) return Result::kNotFound;
  LIBMODULE* module = nullptr;
  if (Find(member, nullptr, kTypeModule, &module) != Result::kOk) return Result::kNotFound;
  // When no slot changes, nothing is written and the caller gets kNoSlotChanged. EmptyGroup()
  // relies on this being distinct from kWriteFailed.
  if (!ChangeFirstSlot(module->GroupSlots(), module->group_count, group->number, add)) {
    return Result::kNoSlotChanged;
  }
  file_->ClearError();
  return access.Finish(module->RewriteGroupSlots(file_.get()));
}

Result LIBRARY::AddToClass(char* class_name, char* member, const char* version_text) {
  return ChangeClassMembership(class_name, member, version_text, true);
}

Result LIBRARY::RemoveFromClass(char* class_name, char* member, const char* version_text) {
  return ChangeClassMembership(class_name, member, version_text, false);
}

// A class number is held twice, in the slots of the version and in those of its module, so both
// records are changed under one access. Class, version and module are all found before either is
// altered.
Result LIBRARY::ChangeClassMembership(char* class_name, char* member, const char* version_text,
                                      bool add) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  LIBCLASS* set = nullptr;
  if (Find(class_name, nullptr, kTypeClass, &set) != Result::kOk) return Result::kNotFound;
  LIBFILE* version = nullptr;
  if (Find(member, version_text, kTypeFile, &version) != Result::kOk) return Result::kNotFound;
  LIBMODULE* module = nullptr;
  if (Find(member, nullptr, kTypeModule, &module) != Result::kOk) return Result::kNotFound;

  file_->ClearError();
  Result status = Result::kOk;
  // An unchanged slot is no error here: the rewrite is skipped and status stays kOk, unlike for
  // groups.
  if (version->ChangeClassSlot(*arena_, set->number, add)) {
    status = version->RewriteBody(file_.get());
  }
  // The slot change comes first in the condition, so the module object is changed even when the
  // version's rewrite failed; only the module's write is then skipped.
  if (module->ChangeClassSlot(*arena_, set->number, add) &&
      status == Result::kOk) {
    status = module->RewriteClassSlots(file_.get());
  }
  return access.Finish(status);
}

// Scans the active modules for the group's number and extracts the version each one names as its
// last. With last_version at 5, version "5" is looked up, and no older one is tried if that fails.
Result LIBRARY::ExtractGroup(char* group_name) {
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return access.status();
  LIBGROUP* group = nullptr;
  if (Find(group_name, nullptr, kTypeGroup, &group) != Result::kOk) return Result::kNotFound;
  // Cleared so that the list names only versions found damaged by this call.
  damaged_.clear();
  Result result = Result::kOk;
  ReplacementBatch batch(options_.sync);
  ForEachActive(kTypeModule, [&](LIBENTRY* entry) {
    auto* module = static_cast<LIBMODULE*>(entry);
    // The loop does not stop at a match, so a group number held in two slots extracts the member
    // twice.
    for (s32 i = 0; i < module->group_count; ++i) {
      if (module->GroupSlots()[i] != group->number) continue;
      std::string name = NameCopy(module->Name());
      LIBFILE* version = nullptr;
      last_status_ =
          Find(name.data(), DecimalText(module->last_version).c_str(), kTypeFile, &version);
      // A member whose newest version was deleted yields nothing.
      if (last_status_ == Result::kOk) {
        // One failure does not end the run. WorseResult() lets kWriteFailed outrank kDamagedData
        // and that outrank kOk, so kOk, kDamagedData, kOk ends as kDamagedData.
        result = WorseResult(result, ExtractVersion(version, nullptr, batch));
      }
    }
  });
  return Finished(batch, result);
}

// Extracts the very versions that carry the class number, not the newest of each member. All go
// into one batch, and if finishing that batch fails the result is kWriteFailed whatever came
// before.
Result LIBRARY::ExtractClass(char* class_name) {
  Access access(this, LockKind::kShared);
  if (access.status() != Result::kOk) return access.status();
  damaged_.clear();
  ReplacementBatch batch(options_.sync);
  Result result = ForEachClassMembership(class_name, [&](LIBFILE* version, const char*) {
    return ExtractVersion(version, nullptr, batch);
  });
  return Finished(batch, result);
}

// Memberships are removed first and the class is marked deleted last, so a failed removal leaves
// the class entry active. RemoveFromClass() takes its own access inside the one held here.
Result LIBRARY::DeleteClass(char* class_name) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  Result status = ForEachClassMembership(class_name, [this](LIBFILE* version, const char* name) {
    // Both names are copied for each visit, as RemoveFromClass() needs writable text and the name
    // passed in is const.
    std::string class_text = name;
    std::string member = NameCopy(version->Name());
    return RemoveFromClass(class_text.data(), member.data(),
                           DecimalText(version->Version()).c_str());
  });
  if (status != Result::kOk) return access.Finish(status);
  LIBCLASS* set = nullptr;
  Find(class_name, nullptr, kTypeClass, &set);  // found: the walk above found it
  return access.Finish(MarkDeleted(set));
}

// Calls visit for the active versions holding the class number and goes on after a failed visit.
// It takes no access itself: ExtractClass() and DeleteClass() already hold theirs.
Result LIBRARY::ForEachClassMembership(char* class_name,
                                       const std::function<Result(LIBFILE*, const char*)>& visit) {
  if (!loaded_) return Result::kNoLibrary;
  LIBCLASS* set = nullptr;
  if (Find(class_name, nullptr, kTypeClass, &set) != Result::kOk) return Result::kNotFound;
  Result result = Result::kOk;
  std::string kept_name = NameCopy(set->name);
  ForEachActive(kTypeFile, [&](LIBENTRY* entry) {
    auto* version = static_cast<LIBFILE*>(entry);
    // One visit per slot: a version held twice in the class is visited twice.
    for (s32 slot : version->ClassSlots()) {
      if (slot != set->number) continue;
      Result status = visit(version, kept_name.c_str());
      if (status != Result::kOk) {
        // Statuses are narrowed here: kDamagedData is kept and any other failure becomes
        // kWriteFailed. A kNotFound from visit therefore cannot be mistaken for the kNotFound that
        // means an unknown class.
        result =
            WorseResult(result, status == Result::kDamagedData ? status : Result::kWriteFailed);
      }
    }
  });
  return result;
}

// Removes members from the group but leaves the group's own entry in place. The walk goes over
// versions, so a member with three active versions is tried three times; if it held one slot, the
// later tries get kNoSlotChanged, which is ignored.
Result LIBRARY::EmptyGroup(char* group_name) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  LIBGROUP* group = nullptr;
  if (Find(group_name, nullptr, kTypeGroup, &group) != Result::kOk) return Result::kNotFound;
  std::string kept_group = NameCopy(group->name);
  Result result = Result::kOk;
  ForEachActive(kTypeFile, [&](LIBENTRY* entry) {
    // Fresh copies for each call, since the lookups may alter the text they are given.
    std::string group_text = kept_group;
    std::string member = NameCopy(static_cast<LIBFILE*>(entry)->Name());
    // A member that is not in the group is no failure; a slot that cannot be written is.
    if (RemoveFromGroup(member.data(), group_text.data()) == Result::kWriteFailed) {
      result = Result::kWriteFailed;
    }
  });
  return access.Finish(result);
}

// Takes no access and reads only the loaded entries. On failure *out is null, also when no library
// is loaded.
Result LIBRARY::FindGroupByNumber(s32 number, LIBGROUP** out) {
  *out = nullptr;
  if (!loaded_) return Result::kNotFound;
  ForEachActive(kTypeGroup, [&](LIBENTRY* entry) {
    auto* group = static_cast<LIBGROUP*>(entry);
    // The walk goes on after a match, so the null test is what keeps the first group found.
    if (*out == nullptr && group->number == number) *out = group;
  });
  return *out != nullptr ? Result::kOk : Result::kNotFound;
}
