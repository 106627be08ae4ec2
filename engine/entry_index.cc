#include "entry_index.h"

#include "libdata.h"
#include "libfile.h"
#include "libmodule.h"
#include "libset.h"

namespace {
const std::vector<LIBENTRY*> kNone;
}

void EntryIndex::Add(LIBENTRY* entry, const char* name) {
  s16 type = entry->Type();
  if (type < 0 || type >= kEntryTypeCount) return;
  all_.push_back(entry);
  by_type_[type].push_back(entry);
  by_name_[type][name].push_back(entry);
}

void EntryIndex::Clear() {
  all_.clear();
  for (auto& list : by_type_) list.clear();
  for (auto& map : by_name_) map.clear();
}

const std::vector<LIBENTRY*>& EntryIndex::OfType(s16 type) const {
  if (type < 0 || type >= kEntryTypeCount) return kNone;
  return by_type_[type];
}

const std::vector<LIBENTRY*>& EntryIndex::Named(s16 type, const char* name) const {
  if (type < 0 || type >= kEntryTypeCount || name == nullptr) return kNone;
  auto found = by_name_[type].find(name);
  return found == by_name_[type].end() ? kNone : found->second;
}

const char* EntryName(const LIBENTRY* entry) {
  switch (entry->Type()) {
    case kTypeFile:
      return static_cast<const LIBFILE*>(entry)->Name();
    case kTypeData:
      return static_cast<const LIBDATA*>(entry)->name;
    case kTypeGroup:
    case kTypeClass:
      return static_cast<const LIBSET*>(entry)->name;
    case kTypeModule:
      return static_cast<const LIBMODULE*>(entry)->name;
    default:
      return "";
  }
}
