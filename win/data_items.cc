/*
 * Finds a library's data items by name, reads their values and overwrites them within their stored
 * length.
 */
#include "win/data_items.h"

#include <cstring>

namespace {

LIBDATA* FindItem(LIBRARY& library, const char* name) {
  LIBDATA* item = nullptr;
  return library.Find(name, nullptr, kTypeData, &item) == Result::kOk ? item : nullptr;
}

}  // namespace

std::string DataValue(LIBRARY& library, const char* name) {
  LIBDATA* item = FindItem(library, name);
  return item != nullptr && item->value != nullptr ? item->value : std::string();
}

Result RewriteDataValue(LIBRARY& library, const char* name, const std::string& text,
                        std::string& value_out) {
  LIBDATA* item = FindItem(library, name);
  // An item without a value counts as missing, which also keeps strlen() below from a null
  // pointer.
  if (item == nullptr || item->value == nullptr) return Result::kNotFound;
  // A stored value of 10 characters takes a text of 10; one of 11 is refused before SetDataValue()
  // is called.
  if (text.size() > std::strlen(item->value)) return Result::kWriteFailed;
  Result status = library.SetDataValue(item, text.c_str());
  if (status == Result::kOk) value_out = item->value;
  return status;
}
