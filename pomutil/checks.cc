#include "pomutil/checks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/password.h"
#include "engine/record/libdata.h"
#include "engine/repair/library_scan.h"
#include "engine/repair/salvage.h"
#include "engine/repair/verify.h"

namespace {

// The password rule on what a scan read. A password item that does not match its checksum holds
// no password to check a given one against, nor to ask for: the damage is reported instead.
bool ScanAdmits(const std::string& path, const LibraryScan& scan, const PasswordOption& option) {
  return scan.PasswordDamaged() || PasswordAccepted(path, scan.StoredPassword(), option);
}

// Whether salvage stops because the library could not be read under its shared lock (said, when
// it does): in use, or a change cut short that only a program that may write the library mends.
bool SalvageRefused(const LIBRARY& library, Result locked, const std::string& path) {
  if (locked == Result::kOk) return false;
  std::string recovery = library.RecoveryText(locked, path);
  if (locked == Result::kInUse) recovery = "in use by another program";
  Complain(path, (recovery.empty() ? "cannot be read" : recovery) + ": nothing salvaged");
  return true;
}

}  // namespace

int VerifyCommand(const std::string& path, const PasswordOption& password) {
  // Opened only so that its shared lock can be held while it is scanned: then no writer is
  // halfway through a change.
  std::unique_ptr<LIBRARY> library = OpenUnloaded(path);
  if (library == nullptr) return kExitError;
  LibraryScan scan;
  VerifyReport report;
  Result locked = library->WhileShared([&] { report = VerifyLibrary(path.c_str(), &scan); });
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
  if (!ScanAdmits(path, scan, password)) return kExitError;
  for (const VerifyProblem& p : report.problems) {
    std::printf("%s: offset %lld: %s: %s\n", path.c_str(), static_cast<long long>(p.offset),
                Shown(p.entry).c_str(), Shown(p.what).c_str());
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
  std::unique_ptr<LIBRARY> library = OpenUnloaded(options.damaged);
  if (library == nullptr) return kExitError;
  // Read under the shared lock, as verify reads: no writer is halfway through a change, and a
  // change cut short is never carried into the new library as if it were whole.
  LibraryScan scan;
  // Only the password item is wanted of this first scan: no entry is kept.
  auto keep_none = [](const LibraryScan&, const ScannedEntry&) {};
  Result locked =
      library->WhileShared([&] { scan = ScanLibrary(options.damaged.c_str(), keep_none); });
  if (SalvageRefused(*library, locked, options.damaged)) return kExitError;
  if (!ScanAdmits(options.damaged, scan, password)) return kExitError;
  // A damaged password is replaced by the one the user gives, if any.
  std::optional<std::string> new_password =
      scan.PasswordDamaged() ? GivenPassword(password) : std::nullopt;
  if (new_password && new_password->size() > static_cast<std::size_t>(kPasswordLength)) {
    Complain(options.new_library, "a password holds at most 13 characters");
    return kExitError;
  }
  SalvageReport report;
  Result result = Result::kNotFound;
  locked = library->WhileShared([&] {
    result = SalvageLibrary(options.damaged.c_str(), options.new_library.c_str(),
                            options.keep_bad_checksums, &report,
                            new_password ? new_password->c_str() : nullptr);
  });
  if (SalvageRefused(*library, locked, options.damaged)) return kExitError;
  if (result == Result::kNotFound) {
    Complain(options.damaged, "cannot be read");
    return kExitError;
  }
  if (result == Result::kWriteFailed) {
    Complain(options.new_library, "cannot be written");
    return kExitError;
  }
  auto by_offset = [](const SalvageNote& a, const SalvageNote& b) { return a.offset < b.offset; };
  std::stable_sort(report.kept.begin(), report.kept.end(), by_offset);
  std::stable_sort(report.lost.begin(), report.lost.end(), by_offset);
  for (const SalvageNote& note : report.kept) {
    std::printf("kept: offset %lld: %s\n", static_cast<long long>(note.offset),
                Shown(note.what).c_str());
  }
  for (const SalvageNote& note : report.lost) {
    std::printf("lost: offset %lld: %s\n", static_cast<long long>(note.offset),
                Shown(note.what).c_str());
  }
  std::printf("%s: %s kept, %s lost, written to %s\n", options.damaged.c_str(),
              Plural(report.versions_kept, "version", "versions").c_str(),
              Plural(report.versions_lost, "version", "versions").c_str(),
              options.new_library.c_str());
  return report.damaged ? kExitProblem : kExitOk;
}
