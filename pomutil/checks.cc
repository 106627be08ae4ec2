#include "pomutil/checks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/password.h"
#include "engine/repair/library_scan.h"
#include "engine/repair/salvage.h"
#include "engine/repair/verify.h"

namespace {

// Opens the file as every program does (so that its shared lock can be held while it is scanned),
// and applies the password rule. Null after a message.
std::unique_ptr<LIBRARY> OpenForChecking(const std::string& path, const PasswordOption& option) {
  std::unique_ptr<LIBRARY> library = OpenReadOnly(path);
  if (library == nullptr) return nullptr;
  std::string stored =
      library->IsLoaded() ? StoredPassword(*library) : ScanLibrary(path.c_str()).StoredPassword();
  return PasswordAccepted(path, stored, option) ? std::move(library) : nullptr;
}

}  // namespace

int VerifyCommand(const std::string& path, const PasswordOption& password) {
  std::unique_ptr<LIBRARY> library = OpenForChecking(path, password);
  if (library == nullptr) return kExitError;
  // Under the shared lock no writer is halfway through a change while the file is scanned.
  VerifyReport report;
  Result locked = library->WhileShared([&] { report = VerifyLibrary(path.c_str()); });
  if (locked == Result::kInUse) {
    Complain(path, "in use by another program: not verified");
    return kExitError;
  }
  if (locked == Result::kNeedsRecovery) {
    std::printf(
        "%s: not sound: an interrupted change waits to be rolled back by a program that "
        "can write the library\n",
        path.c_str());
    return kExitProblem;
  }
  if (std::string recovery = library->RecoveryText(locked, path); !recovery.empty()) {
    std::printf("%s: not sound: %s\n", path.c_str(), recovery.c_str());
    return kExitProblem;
  }
  if (!report.opened) {
    Complain(path, "cannot be read");
    return kExitError;
  }
  for (const VerifyProblem& p : report.problems) {
    std::printf("%s: offset %lld: %s: %s\n", path.c_str(), static_cast<long long>(p.offset),
                p.entry.c_str(), p.what.c_str());
  }
  std::string entries = Plural(report.entries_checked, "entry", "entries");
  if (report.problems.empty()) {
    std::printf("%s: sound, %s checked\n", path.c_str(), entries.c_str());
    return kExitOk;
  }
  std::printf(
      "%s: %s in %s\n", path.c_str(),
      Plural(static_cast<std::int64_t>(report.problems.size()), "problem", "problems").c_str(),
      entries.c_str());
  return kExitProblem;
}

int SalvageCommand(const SalvageOptions& options, const PasswordOption& password) {
  std::error_code error;
  if (!options.force && std::filesystem::exists(options.new_library, error)) {
    Complain(options.new_library, "exists already (--force replaces it)");
    return kExitError;
  }
  std::unique_ptr<LIBRARY> library = OpenForChecking(options.damaged, password);
  if (library == nullptr) return kExitError;
  SalvageReport report;
  SalvageResult result = SalvageLibrary(options.damaged.c_str(), options.new_library.c_str(),
                                        options.keep_bad_checksums, &report);
  if (result == SalvageResult::kUnreadable) {
    Complain(options.damaged, "cannot be read");
    return kExitError;
  }
  if (result == SalvageResult::kWriteFailed) {
    Complain(options.new_library, "cannot be written");
    return kExitError;
  }
  auto by_offset = [](const SalvageNote& a, const SalvageNote& b) { return a.offset < b.offset; };
  std::stable_sort(report.kept.begin(), report.kept.end(), by_offset);
  std::stable_sort(report.lost.begin(), report.lost.end(), by_offset);
  for (const SalvageNote& note : report.kept) {
    std::printf("kept: offset %lld: %s\n", static_cast<long long>(note.offset), note.what.c_str());
  }
  for (const SalvageNote& note : report.lost) {
    std::printf("lost: offset %lld: %s\n", static_cast<long long>(note.offset), note.what.c_str());
  }
  std::printf("%s: %s kept, %s lost, written to %s\n", options.damaged.c_str(),
              Plural(report.versions_kept, "version", "versions").c_str(),
              Plural(report.versions_lost, "version", "versions").c_str(),
              options.new_library.c_str());
  return report.damaged ? kExitProblem : kExitOk;
}
