// LIBRARY: data items, and the descriptions and values rewritten in place.
#include <cstring>
#include <string>

#include "guarded_alloc.h"
#include "library.h"

Result LIBRARY::AddData(char* name, const char* value) {
  if (!loaded_) return Result::kNoLibrary;
  if (name == nullptr) return Result::kNoName;
  LIBENTRY* existing = nullptr;
  last_status_ = Find(name, nullptr, kTypeData, &existing);
  if (existing != nullptr) return Result::kExists;
  if (std::strlen(name) > kMaxVariableString) return last_status_ = Result::kNoName;
  std::string kept_value = value ? value : "";
  if (kept_value.size() > kMaxVariableString) kept_value.resize(kMaxVariableString);

  // An item that is never written stays unused in the arena until the library closes.
  auto* item = arena_.Make<LIBDATA>("LIBRARY", 400, arena_, name, kept_value.c_str());
  Result status = FitsInFile(item->StoredSize()) ? SeekAppend() : Result::kWriteFailed;
  if (status == Result::kOk) status = item->Write(file_.get());
  if (status == Result::kOk) status = CommitAppended(1, file_->Tell(), header_);
  last_status_ = status;
  if (status != Result::kOk) return status;
  Insert(item);
  return Result::kOk;
}

Result LIBRARY::SetDataValue(LIBDATA* item, const char* text) {
  if (!loaded_) return Result::kNoLibrary;
  item->SetValueKeepingLength(text);
  return item->Rewrite(file_.get());
}

Result LIBRARY::SetDescription(LIBFILE* version, const char* text) {
  if (!loaded_) return Result::kNoLibrary;
  return version->SetDescription(file_.get(), text);
}

Result LIBRARY::SetDescription(LIBSET* set, const char* text) {
  if (!loaded_) return Result::kNoLibrary;
  return set->SetDescription(file_.get(), text);
}
