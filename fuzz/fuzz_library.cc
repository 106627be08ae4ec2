// Fuzz target: any bytes as a library file. The input is written to FUZZ.LIB in a scratch folder
// that is the current directory, opened as the front ends open it ("r+b"), walked, and put through
// every operation that only reads the library: lookups, counts, the password rule, the report, and
// extraction of every version, group and class into the scratch folder.
//
// What must hold, whatever the bytes: no crash, hang, overrun or exit; a file the engine does not
// load answers 7; and the library file is never changed (a damaged file is not written to, and the
// read-only operations write nothing into it, even for a member stored under the library's name).
// A file that loads then goes through the changing operations too, and must still load after
// them, as must its compressed copy.
//
// Every input also goes through verify and salvage: a file verify finds sound loads, and the
// library salvage writes from any file always loads.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/front_end_hooks.h"
#include "engine/base/fixed_field.h"
#include "engine/record/libdata.h"
#include "engine/library.h"
#include "engine/record/libset.h"
#include "engine/password.h"
#include "engine/repair/salvage.h"
#include "engine/repair/verify.h"

namespace {

constexpr char kLibraryFile[] = "FUZZ.LIB";
constexpr std::size_t kMostNamesTried = 64;  // bounds the work one input can cause

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the walk saw, so that the lookups afterwards name real entries.
struct Seen {
  std::vector<std::string> members, groups, classes, data;
  std::vector<std::string> version_texts;
  std::vector<s32> group_numbers;
  std::vector<std::pair<u16, u16>> file_times;
};

void Keep(std::vector<std::string>& names, const char* name) {
  if (names.size() < kMostNamesTried) names.emplace_back(name ? name : "");
}

Seen Walk(LIBRARY& library) {
  Seen seen;
  LINKLIST* list = library.Entries();
  for (LISTOBJECT* object = list->first(); object != nullptr; object = list->next()) {
    auto* entry = static_cast<LIBENTRY*>(object);
    switch (entry->Type()) {
      case kTypeFile: {
        auto* version = static_cast<LIBFILE*>(entry);
        Keep(seen.members, version->Name());
        if (seen.version_texts.size() < kMostNamesTried)
          seen.version_texts.push_back(std::to_string(version->Version()));
        if (seen.file_times.size() < kMostNamesTried)
          seen.file_times.emplace_back(version->FileTime(), version->FileDate());
        break;
      }
      case kTypeData:
        Keep(seen.data, static_cast<LIBDATA*>(entry)->name);
        break;
      case kTypeGroup:
        Keep(seen.groups, static_cast<LIBGROUP*>(entry)->name);
        if (seen.group_numbers.size() < kMostNamesTried)
          seen.group_numbers.push_back(static_cast<LIBGROUP*>(entry)->number);
        break;
      case kTypeClass:
        Keep(seen.classes, static_cast<LIBCLASS*>(entry)->name);
        break;
      case kTypeModule:
        Keep(seen.members, static_cast<LIBMODULE*>(entry)->Name());
        break;
      default:
        std::abort();  // a loaded library holds only the five known types
    }
  }
  return seen;
}

void ExerciseMembers(LIBRARY& library, const Seen& seen) {
  for (std::size_t i = 0; i < seen.members.size(); ++i) {
    std::string name = seen.members[i];
    const char* version = i < seen.version_texts.size() ? seen.version_texts[i].c_str() : nullptr;
    LIBENTRY* found = nullptr;
    library.Find(name.data(), version, kTypeFile, &found);
    library.Find(name.data(), nullptr, kTypeModule, &found);
    library.LastVersion(name.data());
    library.Extract(name.data(), version, nullptr);
    library.Extract(name.data(), nullptr, "sub/../OUT.C");
    LIBFILE* by_date = nullptr;
    if (i < seen.file_times.size())
      library.FindVersionByDate(name.data(), seen.file_times[i].first, seen.file_times[i].second,
                                &by_date);
  }
}

void ExerciseSets(LIBRARY& library, const Seen& seen) {
  for (std::string name : seen.groups) library.ExtractGroup(name.data());
  for (std::string name : seen.classes) library.ExtractClass(name.data());
  for (std::string name : seen.data) {
    LIBENTRY* found = nullptr;
    library.Find(name.data(), nullptr, kTypeData, &found);
  }
  for (s32 number : seen.group_numbers) {
    LIBGROUP* group = nullptr;
    library.FindGroupByNumber(number, &group);
  }
}

void Exercise(LIBRARY& library) {
  Seen seen = Walk(library);
  ExerciseMembers(library, seen);
  ExerciseSets(library, seen);
  for (s16 type = 0; type < kEntryTypeCount; ++type) {
    library.CountEntries(type, EntryState::kActive);
    library.CountEntries(type, EntryState::kDeleted);
  }
  StoredPassword(library);
  CheckPassword(library, "SECRET", TypedPassword::kAsGiven);
  CheckPassword(library, "SECRET ", TypedPassword::kTrimTrailingBlanks);
  Require(library.List("REPORT.TXT") == Result::kOk);
}

bool Loads(const char* path) {
  LIBRARY library(path, "r+b");
  return library.IsLoaded();
}

// On a library the engine accepted, the changing operations keep it one: it loads again after
// each, and so does its compressed copy.
void ExerciseWrites() {
  {
    std::ofstream source("SOURCE.C", std::ios::binary);
    source << "int fuzz;\n";
  }
  LIBRARY library(kLibraryFile, "r+b");
  Seen seen = Walk(library);
  std::string member = seen.members.empty() ? "SOURCE.C" : seen.members.front();
  const char* version = seen.version_texts.empty() ? nullptr : seen.version_texts.front().c_str();
  char source[] = "SOURCE.C";
  library.AddFile(source, 0x6000, 0x2a21, nullptr, nullptr, 1);
  char group[] = "FUZZG", set[] = "FUZZK", item[] = "FUZZD";
  library.AddGroup(group, "fuzz group");
  library.AddToGroup(member.data(), group);
  library.AddClass(set, "fuzz class");
  library.AddToClass(set, member.data(), version);
  library.RemoveFromGroup(member.data(), group);
  library.AddData(item, "fuzz value");
  LIBFILE* file = nullptr;
  if (library.Find(member.data(), version, kTypeFile, &file) == Result::kOk) {
    library.SetDescription(file, "fuzzed");
  }
  library.DeleteVersion(member.data(), version);
  library.DeleteClass(set);
  if (library.Compress("PACKED.LIB") == Result::kOk) Require(Loads("PACKED.LIB"));
  Require(Loads(kLibraryFile));
}

void ExpectRefused(LIBRARY& library) {
  char name[] = "A.C";
  LIBENTRY* found = nullptr;
  Require(library.Find(name, nullptr, kTypeFile, &found) == Result::kNoLibrary);
  Require(library.Extract(name, nullptr, nullptr) == Result::kNoLibrary);
  Require(library.ExtractGroup(name) == Result::kNoLibrary);
  Require(library.List("REPORT.TXT") == Result::kNoLibrary);
}

void CheckAndSalvage(bool loaded) {
  VerifyReport report = VerifyLibrary(kLibraryFile);
  Require(report.opened);
  Require(!report.Sound() || loaded);
  for (bool keep_bad_checksums : {false, true}) {
    SalvageReport salvaged;
    Require(SalvageLibrary(kLibraryFile, "SALVAGED.LIB", keep_bad_checksums, &salvaged) ==
            Result::kOk);
    Require(Loads("SALVAGED.LIB"));
  }
}

// Empties the scratch folder of everything the operations wrote.
void RemoveAllButTheLibrary() {
  for (const auto& item : std::filesystem::directory_iterator(".")) {
    if (item.path().filename() != kLibraryFile) std::filesystem::remove_all(item.path());
  }
}

std::filesystem::path scratch_folder;

void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_folder, ignored);
}

// Made by the first input rather than at start, so that a libFuzzer process that only runs jobs
// keeps its own current directory (and the logs it writes there).
void EnterScratchFolder() {
  if (!scratch_folder.empty()) return;
  char folder[] = "/tmp/pomrel-fuzz-XXXXXX";
  Require(mkdtemp(folder) != nullptr);
  scratch_folder = folder;
  std::filesystem::current_path(scratch_folder);
  std::atexit(RemoveScratchFolder);
  InstallFrontEnd(CommandLineHooks([](const char*) {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterScratchFolder();
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(kLibraryFile, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  bool loaded = false;
  {
    LIBRARY library(kLibraryFile, "r+b");
    loaded = library.IsLoaded();
    if (loaded)
      Exercise(library);
    else
      ExpectRefused(library);
  }
  CheckAndSalvage(loaded);
  Require(ReadFile(kLibraryFile) == input);
  if (loaded) ExerciseWrites();
  RemoveAllButTheLibrary();
  return 0;
}
