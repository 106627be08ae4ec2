// What the hardening tests share: a temporary folder (the current directory while a test runs)
// holding the fixture library, the checks made after a failed operation, and pomrel run in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hardening/stored_library.h"
#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/text.h"

inline constexpr char kLibrary[] = "work.lib";
// What pomrel prints when a command that changes something succeeded.
inline constexpr char kCompleted[] = "--Completed Successfully--";

// work.lib: A.C versions 1 and 2 (the second longer than one copy buffer); B.C version 1 deleted
// and version 2; groups G1 (A.C, B.C) and G2 (empty); class K1 (A.C 1, B.C 2). The sources
// src/A.C, src/B.C and src/C.C stay beside it.
class HardeningFolder : public testing::Test {
 protected:
  void SetUp() override;

  // Puts the fixture library back and removes target, a file an earlier run wrote.
  void Reset(const char* target);

  // After a failed operation: the library is consistent and opens, and every entry of the
  // fixture is there as it was or as the successful operation (success) left it. A library the
  // operation created (created, when not null) is either refused by the engine or consistent.
  void ExpectSoundAfterFailure(const std::string& success, const char* created);

  TemporaryFolder temporary_{"pomrel-hardening"};
  CurrentDirectory inside_{temporary_.path()};
  const std::filesystem::path& folder_ = temporary_.path();
  std::string fixture_;
  std::vector<StoredEntry> fixture_entries_;
};

// pomrel with the arguments, in the current directory (unless options name another folder).
Transcript RunPomrel(const std::vector<std::string>& arguments, const ChildOptions& options = {});

// The rooms at which an operation growing a file by growth bytes is stopped: from none, in about
// 40 steps, to one byte short.
std::vector<std::int64_t> RoomsShortOf(std::int64_t growth);
