/*
 * Starts from the default LibraryOptions and lets usable text settings override them; a malformed
 * one is dropped without an error.
 */
#include "engine/base/options.h"

#include <cstring>

namespace {

// The number the whole text spells, or -1 when it is not digits alone or exceeds the limit.
int WholeNumberUpTo(const char* text, int limit) {
  if (text == nullptr || text[0] == '\0') return -1;
  int value = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return -1;
    value = value * 10 + (*at - '0');
    // Checking after each digit keeps value small enough that int cannot overflow, however long
    // the text. With a limit of 600000, the text 600001 fails at its last digit.
    if (value > limit) return -1;
  }
  return value;
}

bool IsAbsoluteFolder(const char* setting) { return setting != nullptr && setting[0] == '/'; }

}  // namespace

LibraryOptions LibraryOptionsFrom(const char* sync_setting, const char* lock_wait_setting,
                                  const char* cache_home_setting, const char* home_setting) {
  LibraryOptions options;
  if (IsAbsoluteFolder(cache_home_setting)) {
    options.records_cache_folder = std::string(cache_home_setting) + "/pomrel";
  } else if (IsAbsoluteFolder(home_setting)) {
    options.records_cache_folder = std::string(home_setting) + "/.cache/pomrel";
  }
  options.sync = sync_setting == nullptr || std::strcmp(sync_setting, "off") != 0;
  int wait = WholeNumberUpTo(lock_wait_setting, kMaxLockWaitMs);
  // 0 is a valid wait, so only the -1 of a rejected text keeps the default.
  if (wait >= 0) options.lock_wait_ms = wait;
  return options;
}
