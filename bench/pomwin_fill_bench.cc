// How pomwin's fills grow with the library: opening a library (load and the library window's
// rows) and the members window of a group, each at a tenth and at the full size, run through the
// program's own commands on the offscreen platform. Fills that use the engine's index grow about
// linearly, so each ratio should stay near 10.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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
  std::string path = (folder / name).string();
  LIBRARY::Create(path.c_str(), "Benchmark", nullptr);
  LIBRARY library(path.c_str(), "r+b");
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

struct Timing {
  double open = 0;
  double members = 0;
  std::size_t rows = 0;
  std::size_t member_rows = 0;
};

// Opens the library and its group's members window in a fresh pomwin; the best of three runs.
Timing Measure(const std::string& path, bool group) {
  Timing best{1e9, 1e9, 0, 0};
  for (int run = 0; run < 3; ++run) {
    InteractionScript script;
    ScopedScript guard(script);
    char program[] = "pomwin";
    char* argv[] = {program, nullptr};
    quorinApp app(1, argv);
    app.Start();
    TApplication::PumpWaitingMessages();
    script.ExpectFileDialog({path});
    double open = Seconds([&] {
      app.frame->ChooseMenuItem(kCmOpenLibrary);
      best.rows = app.library_window->List().GetCount();
    });
    best.open = std::min(best.open, open);
    if (!group) continue;
    app.frame->ChooseMenuItem(kCmShowGroups);
    app.groups_window->List().SetSelIndex(0);
    double members = Seconds([&] {
      app.frame->ChooseMenuItem(kCmShowGroupMembers);
      best.member_rows = app.client->ActiveLibraryWindow()->List().GetCount();
    });
    best.members = std::min(best.members, members);
  }
  return best;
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

  Timing small = Measure(small_library, false);
  Timing large = Measure(large_library, false);
  Timing small_members = Measure(small_group, true);
  Timing large_members = Measure(large_group, true);

  std::printf("open library, %zu versions: %.4f s; %zu versions: %.4f s; ratio %.1f (linear: 10)\n",
              small.rows, small.open, large.rows, large.open, large.open / small.open);
  std::printf(
      "group members window, %zu members: %.4f s; %zu members: %.4f s; ratio %.1f (linear: 10)\n",
      small_members.member_rows, small_members.members, large_members.member_rows,
      large_members.members, large_members.members / small_members.members);
  fs::remove_all(folder);
  return 0;
}
