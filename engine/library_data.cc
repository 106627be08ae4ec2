// LIBRARY: data items, and the descriptions and values rewritten in place.
#include <cstring>
#include <string>

#include "guarded_alloc.h"
#include "library.h"

s32 LIBRARY::AddData(char* name, const char* value) {
  if (!loaded_) return kStatusNoLibrary;
  if (name == nullptr) return kStatusNoName;
  LIBENTRY* existing = nullptr;
  last_status_ = Find(name, nullptr, kTypeData, &existing);
  if (existing != nullptr) return kStatusExists;
  if (std::strlen(name) > kMaxVariableString) return last_status_ = kStatusNoName;
  std::string kept_value = value ? value : "";
  if (kept_value.size() > kMaxVariableString) kept_value.resize(kMaxVariableString);

  auto* item = MakeObject<LIBDATA>("LIBRARY", 400, name, kept_value.c_str());
  s32 status = FitsInFile(item->StoredSize()) ? SeekAppend() : kStatusWriteFailed;
  if (status == kStatusOk) status = item->Write(file_.get());
  if (status == kStatusOk) status = CommitAppended(1, file_->Tell(), header_);
  last_status_ = status;
  if (status != kStatusOk) {
    delete item;
    return status;
  }
  Insert(item);
  return kStatusOk;
}

s32 LIBRARY::SetDataValue(LIBDATA* item, const char* text) {
  if (!loaded_) return kStatusNoLibrary;
  item->SetValueKeepingLength(text);
  return item->Rewrite(file_.get());
}

s32 LIBRARY::SetDescription(LIBFILE* version, const char* text) {
  if (!loaded_) return kStatusNoLibrary;
  return version->SetDescription(file_.get(), text);
}

s32 LIBRARY::SetDescription(LIBSET* set, const char* text) {
  if (!loaded_) return kStatusNoLibrary;
  return set->SetDescription(file_.get(), text);
}
