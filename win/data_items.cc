#include "win/data_items.h"

#include <cstdio>
#include <cstring>

namespace {

LIBDATA* FindItem(LIBRARY& library, const char* name) {
  char folded[16];
  std::snprintf(folded, sizeof folded, "%s", name);
  LIBDATA* item = nullptr;
  return library.Find(folded, nullptr, kTypeData, &item) == kStatusOk ? item : nullptr;
}

}  // namespace

std::string DataValue(LIBRARY& library, const char* name) {
  LIBDATA* item = FindItem(library, name);
  return item != nullptr && item->value != nullptr ? item->value : std::string();
}

s32 RewriteDataValue(LIBRARY& library, const char* name, const std::string& text,
                     std::string& value_out) {
  LIBDATA* item = FindItem(library, name);
  if (item == nullptr || item->value == nullptr) return kStatusNotFound;
  if (text.size() > std::strlen(item->value)) return kStatusWriteFailed;
  s32 status = library.SetDataValue(item, text.c_str());
  if (status == kStatusOk) value_out = item->value;
  return status;
}
