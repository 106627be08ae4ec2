// LibraryOptions: what a program chooses for the libraries it opens or creates, given to
// LIBRARY::Open(), the LIBRARY constructor and LIBRARY::Create(). The engine reads no environment:
// each program fills the options from its own environment or settings.
#pragma once

#include <string>

struct LibraryOptions {
  // Whether a change is synced to the disk (library, journal and their folder) before it is
  // reported done. Without syncs the journal and the locks stay: a crashed program still leaves
  // each change whole or undone, but a power cut may lose a change reported done.
  bool sync = true;
  // How long an operation waits for another program's lock on the library before it answers
  // kInUse; 0 does not wait.
  int lock_wait_ms = 5000;
  // The folder of the records cache (engine/storage/records_cache.h), which lets a large library
  // open without reading it entry by entry; empty for none. Verify, salvage and every repair
  // read the file itself whatever this says.
  std::string records_cache_folder{};
};

// The longest lock wait LibraryOptionsFrom() accepts: ten minutes.
constexpr int kMaxLockWaitMs = 600000;

// The options that a program's two settings give. sync_setting "off" turns the syncs off (any
// other text, or none, keeps them); lock_wait_setting, decimal digits that give at most
// kMaxLockWaitMs, is the lock wait in milliseconds (anything else, or none, keeps the default).
// The records cache lives in cache_home_setting's folder "pomrel" (the user's cache folder, as
// $XDG_CACHE_HOME names it), else in home_setting's ".cache/pomrel"; a setting that is not an
// absolute folder name counts as not given, and with neither there is no cache.
// Null stands for a setting not given.
LibraryOptions LibraryOptionsFrom(const char* sync_setting, const char* lock_wait_setting,
                                  const char* cache_home_setting = nullptr,
                                  const char* home_setting = nullptr);
