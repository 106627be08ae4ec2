// pomwin's memory, each figure against pomwin idle with the same library open, in one process
// driven through the program's own commands on the offscreen platform:
//   pomwin_memory_bench POMREL VIEW_LIB MEMBER RELOAD_LIB RELOADS
// the peak while viewing MEMBER of VIEW_LIB and what stays after the viewer closes; and, for
// RELOAD_LIB, what pomwin holds after RELOADS reloads, each caused by a change pomrel (the binary
// POMREL, run as a subprocess) makes, against after one. Prints Markdown rows as bench/run.sh does.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/application.h"
#include "platform/window/test_seam.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/resource_ids.h"

namespace {

namespace fs = std::filesystem;

// A field of /proc/self/status ("VmRSS", "VmHWM"), in KiB.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

// The resident set's peak starts again from what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One pomwin with library open in its library window.
class Pomwin {
 public:
  explicit Pomwin(const std::string& library) : guard_(script_), app_(1, argv_) {
    app_.Start();
    TApplication::PumpWaitingMessages();
    script_.ExpectFileDialog({library});
    app_.frame->ChooseMenuItem(kCmOpenLibrary);
  }

  // Views the member whose row begins with name; false when there is no such row.
  bool View(const std::string& name) {
    TListBox& list = app_.client->ActiveLibraryWindow()->List();
    std::vector<std::string> rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].rfind(name, 0) != 0) continue;
      list.SetSelIndex(static_cast<int>(i));
      app_.frame->ChooseMenuItem(kCmView);
      // The view lays its list out and paints it as it would on a screen.
      TApplication::PumpWaitingMessages();
      return app_.client->ActiveLibraryWindow()->Kind() == kKindMemberView;
    }
    return false;
  }

  void CloseActiveWindow() {
    app_.client->ActiveLibraryWindow()->CloseWindow();
    TApplication::PumpWaitingMessages();
  }

  // Any command shows the library as it is now: Library Info, answered with OK.
  void Refresh() {
    script_.ExpectDialog(kDlgLibraryInfo, {Click(IDOK)});
    app_.frame->ChooseMenuItem(kCmLibraryInfo);
  }

 private:
  char program_[7] = "pomwin";
  char* argv_[2] = {program_, nullptr};
  InteractionScript script_;
  ScopedScript guard_;
  quorinApp app_;
};

double Mib(long kib) { return static_cast<double>(kib) / 1024; }

void Row(const std::string& label, long kib, const std::string& baseline, long base_kib) {
  std::printf("| pomwin: %s | %.1f MiB | %s %.1f MiB | %.2f |\n", label.c_str(), Mib(kib),
              baseline.c_str(), Mib(base_kib), Mib(kib) / Mib(base_kib));
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "pomwin_memory_bench: %s\n", what.c_str());
  std::exit(1);
}

void MeasureView(const std::string& library, const std::string& member) {
  Pomwin pomwin(library);
  long idle = StatusKib("VmRSS");
  ResetPeak();
  if (!pomwin.View(member)) Fail("no view of " + member);
  long peak = StatusKib("VmHWM");
  pomwin.CloseActiveWindow();
  long closed = StatusKib("VmRSS");
  std::string size = std::to_string(fs::file_size(library) >> 20) + " MiB";
  Row("peak memory viewing a member, " + size + " library", peak, "pomwin idle,", idle);
  Row("memory after closing that viewer", closed, "pomwin idle,", idle);
}

void MeasureReloads(const std::string& pomrel, const std::string& library, int reloads) {
  std::string change =
      "'" + pomrel + "' -LIB='" + library + "' -ADD=reload.c </dev/null >/dev/null 2>&1";
  std::ofstream("reload.c") << "a member pomrel adds while pomwin has the library open\n";
  Pomwin pomwin(library);
  auto reload = [&] {
    if (std::system(change.c_str()) == -1) Fail("cannot run pomrel");
    pomwin.Refresh();
  };
  reload();
  long after_one = StatusKib("VmRSS");
  for (int i = 1; i < reloads; ++i) reload();
  long after_many = StatusKib("VmRSS");
  fs::remove("reload.c");
  Row("memory after " + std::to_string(reloads) + " reloads caused by pomrel, " +
          std::to_string(fs::file_size(library) >> 20) + " MiB library",
      after_many, "after one reload", after_one);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) Fail("usage: pomwin_memory_bench POMREL VIEW_LIB MEMBER RELOAD_LIB RELOADS");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  fs::path runtime = fs::temp_directory_path() / ("pomwin-bench-" + std::to_string(getpid()));
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  RegisterPomwinResources();
  MeasureView(argv[2], argv[3]);
  MeasureReloads(argv[1], argv[4], std::atoi(argv[5]));
  fs::remove_all(runtime);
  return 0;
}
