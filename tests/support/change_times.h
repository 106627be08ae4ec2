// Whether a folder's file system stamps change times exactly: a change made right after a look at
// a file gets a change time of its own, not the coarse clock's tick of the one before. Where it
// does not, the records cache is seldom written (its state never settles within one tick), so
// tests that expect a cache skip there.
#pragma once

#include <string>

bool ExactChangeTimes(const std::string& folder);
