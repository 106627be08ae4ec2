// LIBRARY: data items, and the descriptions and values rewritten in place.
#include <cstring>
#include <string>

#include "engine/memory/guarded_alloc.h"
#include "engine/library.h"

// Adds named data items and replaces the stored text of items, versions and sets. Each method
// takes exclusive access first, and work that reaches the file ends in access.Finish(). Adding
// appends a record, commits it and only then inserts the object; the setters find their entry
// again under the lock and write to a record that already exists.
Result LIBRARY::AddData(char* name, const char* value) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  if (name == nullptr) return Result::kNoName;
  LIBENTRY* existing = nullptr;
  last_status_ = Find(name, nullptr, kTypeData, &existing);
  if (existing != nullptr) return Result::kExists;
  // A name of exactly kMaxVariableString characters is accepted and a longer one refused, while an
  // overlong value is only cut to that size and a null value becomes empty.
  if (std::strlen(name) > kMaxVariableString) return last_status_ = Result::kNoName;
  std::string kept_value = value ? value : "";
  if (kept_value.size() > kMaxVariableString) kept_value.resize(kMaxVariableString);

  // An item that is never written stays unused in the arena until the library closes.
  auto* item = arena_->Make<LIBDATA>("LIBRARY", 400, *arena_, name, kept_value.c_str());
  // Room is checked before the seek, so an item that does not fit leaves the file untouched. Each
  // later step runs only while status is still kOk.
  Result status = FitsInFile(item->StoredSize()) ? SeekAppend() : Result::kWriteFailed;
  if (status == Result::kOk) status = item->Write(file_.get());
  if (status == Result::kOk) status = CommitAppended(1, file_->Tell());
  if (status == Result::kOk) Insert(item);
  return last_status_ = access.Finish(status);
}

Result LIBRARY::SetDataValue(LIBDATA* item, const char* text) {
  // The place is taken before access and turned back into an entry after it, because a reload
  // replaces the entry objects and would leave the caller's pointer stale.
  EntryPlace place = PlaceOf(item);
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  item = static_cast<LIBDATA*>(EntryAt(place));
  if (item == nullptr) return Result::kNotFound;
  item->SetValueKeepingLength(text);
  return access.Finish(item->Rewrite(file_.get()));
}

Result LIBRARY::SetDescription(LIBFILE* version, const char* text) {
  EntryPlace place = PlaceOf(version);
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  version = static_cast<LIBFILE*>(EntryAt(place));
  if (version == nullptr) return Result::kNotFound;
  return access.Finish(version->SetDescription(file_.get(), *arena_, text));
}

Result LIBRARY::SetDescription(LIBSET* set, const char* text) {
  EntryPlace place = PlaceOf(set);
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  set = static_cast<LIBSET*>(EntryAt(place));
  if (set == nullptr) return Result::kNotFound;
  return access.Finish(set->SetDescription(file_.get(), text));
}
