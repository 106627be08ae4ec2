// How pomwin's fills grow with the library: opening a library (load and the library window's
// rows) and the members window of a group, each at a tenth and at the full size, and adding every
// member of a library of 10,000 to a group at once, run through the program's own commands on the
// offscreen platform. Prints Markdown rows as bench/run.sh does; each time is the median of
// BENCH_REPEATS runs (5 unless told).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/library.h"
#include "platform/window/application.h"
#include "platform/window/test_seam.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/resource_ids.h"

namespace {

namespace fs = std::filesystem;

std::string MemberName(int member) {
  char name[16];
  std::snprintf(name, sizeof name, "M%06d.C", member);
  return name;
}

// members members with versions versions each; with a group, every member is in group WORK.
std::string MakeLibrary(const fs::path& folder, const std::string& name, int members, int versions,
                        bool group) {
  const LibraryOptions unsynced{.sync = false};  // tens of thousands of adds, none of them measured
  std::string path = (folder / name).string();
  LIBRARY::Create(path.c_str(), "Benchmark", nullptr, unsynced);
  LIBRARY library(path.c_str(), "r+b", unsynced);
  char work[] = "WORK";
  if (group) library.AddGroup(work, "All members");
  for (int version = 0; version < versions; ++version) {
    for (int member = 0; member < members; ++member) {
      std::string source = (folder / MemberName(member)).string();
      std::ofstream(source) << "line " << version << "\n";
      LIBFILE* added = nullptr;
      library.AddFile(source.data(), 0, 0, nullptr, &added, 1);
      if (group && version == 0) {
        std::string member_name = MemberName(member);
        char g[] = "WORK";
        library.AddToGroup(member_name.data(), g);
      }
      fs::remove(source);
    }
  }
  return path;
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Repeats() {
  const char* text = getenv("BENCH_REPEATS");
  int repeats = text != nullptr ? atoi(text) : 5;
  return repeats > 0 ? repeats : 5;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

struct Timing {
  double open = 0;
  double members = 0;
  double added = 0;
  std::size_t rows = 0;
  std::size_t member_rows = 0;
};

enum class Step { kOpen, kMembersWindow, kAddAll };

// Opens the library in a fresh pomwin, then (kMembersWindow) its group's members window, or
// (kAddAll) adds every member to the empty group at once in the Add Member To Group dialog; each
// time is the median of the runs. kAddAll works on a fresh copy of the library each run.
Timing Measure(const std::string& path, Step step) {
  std::vector<double> opens, fills, adds;
  Timing result;
  for (int run = 0; run < Repeats(); ++run) {
    std::string library = path;
    if (step == Step::kAddAll) {
      library = path + ".run";
      fs::copy_file(path, library, fs::copy_options::overwrite_existing);
    }
    InteractionScript script;
    ScopedScript guard(script);
    char program[] = "pomwin";
    char* argv[] = {program, nullptr};
    quorinApp app(1, argv);
    app.Start();
    TApplication::PumpWaitingMessages();
    script.ExpectFileDialog({library});
    opens.push_back(Seconds([&] {
      app.frame->ChooseMenuItem(kCmOpenLibrary);
      result.rows = app.library_window->List().GetCount();
    }));
    if (step == Step::kOpen) continue;
    app.frame->ChooseMenuItem(kCmShowGroups);
    app.groups_window->List().SetSelIndex(0);
    fills.push_back(Seconds([&] {
      app.frame->ChooseMenuItem(kCmShowGroupMembers);
      result.member_rows = app.client->ActiveLibraryWindow()->List().GetCount();
    }));
    if (step != Step::kAddAll) continue;
    std::vector<int> every(result.rows);
    std::iota(every.begin(), every.end(), 0);
    script.ExpectDialog(kDlgAddToGroup, {SelectRows(kIdGroupCandidates, every), Click(IDOK)});
    adds.push_back(Seconds([&] {
      app.frame->ChooseMenuItem(kCmAddToGroup);
      result.member_rows = app.client->ActiveLibraryWindow()->List().GetCount();
    }));
  }
  result.open = Median(opens);
  if (!fills.empty()) result.members = Median(fills);
  if (!adds.empty()) result.added = Median(adds);
  return result;
}

// 30000 as "30,000".
std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

void Row(const char* label, const char* unit, std::size_t count, double seconds,
         std::size_t base_count, double base_seconds) {
  std::printf("| pomwin: %s, %s %s | %.4f s | %s %s %.4f s | %.2f |\n", label,
              Thousands(count).c_str(), unit, seconds, Thousands(base_count).c_str(), unit,
              base_seconds, seconds / base_seconds);
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  fs::path folder = fs::temp_directory_path() / ("pomwin-bench-" + std::to_string(getpid()));
  fs::create_directories(folder / "runtime");
  fs::permissions(folder / "runtime", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  RegisterPomwinResources();

  std::string small_library = MakeLibrary(folder, "small.lib", 1000, 3, false);
  std::string large_library = MakeLibrary(folder, "large.lib", 10000, 3, false);
  std::string small_group = MakeLibrary(folder, "small_group.lib", 1000, 1, true);
  std::string large_group = MakeLibrary(folder, "large_group.lib", 10000, 1, true);
  std::string small_ungrouped = MakeLibrary(folder, "small_ungrouped.lib", 1000, 1, false);
  std::string ungrouped = MakeLibrary(folder, "ungrouped.lib", 10000, 1, false);
  for (const std::string& path : {small_ungrouped, ungrouped}) {
    char work[] = "WORK";
    LIBRARY(path.c_str(), "r+b").AddGroup(work, "All members");
  }

  Timing small = Measure(small_library, Step::kOpen);
  Timing large = Measure(large_library, Step::kOpen);
  Timing small_members = Measure(small_group, Step::kMembersWindow);
  Timing large_members = Measure(large_group, Step::kMembersWindow);
  Timing small_add_all = Measure(small_ungrouped, Step::kAddAll);
  Timing add_all = Measure(ungrouped, Step::kAddAll);

  Row("open and fill of a library window", "versions", large.rows, large.open, small.rows,
      small.open);
  Row("fill of a group's members window", "members", large_members.member_rows,
      large_members.members, small_members.member_rows, small_members.members);
  // Goal: 10,000 members in under half a second, and about linear (ratio near 10).
  Row("add every member to a group at once", "members", add_all.member_rows, add_all.added,
      small_add_all.member_rows, small_add_all.added);
  fs::remove_all(folder);
  return 0;
}
