/*
 * Reads the stored password out of a library's data item and turns a typed one into a verdict;
 * both sides are plain strings before they are compared.
 */
#include "engine/password.h"

#include <cstring>

#include "engine/library.h"
#include "platform/text/blanks.h"

std::string StoredPassword(LIBRARY& library) {
  LIBDATA* item = nullptr;
  if (library.Find(kPasswordItem, nullptr, kTypeData, &item) != Result::kOk ||
      item->value == nullptr) {
    return std::string();
  }
  return PasswordInValue(item->value);
}

std::string PasswordInValue(const char* value) {
  // The cut at 13 comes before the trim: "abc" padded with ten blanks gives "abc".
  return TrimTrailingBlanks(std::string(value, strnlen(value, kPasswordLength)));
}

PasswordVerdict CheckPassword(LIBRARY& library, const char* typed, TypedPassword how) {
  std::string stored = StoredPassword(library);
  if (stored.empty()) return PasswordVerdict::kNotNeeded;
  if (typed == nullptr) return PasswordVerdict::kMissing;
  std::string given = how == TypedPassword::kTrimTrailingBlanks ? TrimTrailingBlanks(typed) : typed;
  return given == stored ? PasswordVerdict::kAccepted : PasswordVerdict::kRefused;
}
