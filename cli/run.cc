/*
 * Carries one scanned invocation from its options through creation, opening, password check and
 * command to the status line. Whether the name existed at the start steers the run: an existing
 * file is opened and its password checked, even just after CREATE replaced it, while a library
 * made under a new name is not opened here. Early returns skip the final report.
 */
#include "cli/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/prompt.h"
#include "engine/library.h"
#include "engine/password.h"
#include "engine/storage/file_system.h"

namespace {

constexpr int kExitStatus = 1;

// Writes the password message and returns false when the caller may not work on the library.
bool PasswordAccepted(LIBRARY& library, const Settings& settings) {
  switch (CheckPassword(library, OrNull(settings.password), TypedPassword::kAsGiven)) {
    case PasswordVerdict::kMissing:
      std::fputs("A password is required ... \n", stdout);
      return false;
    case PasswordVerdict::kRefused:
      std::fputs("Bad password ... \n", stdout);
      return false;
    case PasswordVerdict::kNotNeeded:
    case PasswordVerdict::kAccepted:
      break;
  }
  return true;
}

// An empty result means no command ran and prints nothing. Recovery text takes precedence over the
// other messages, even over success; a result with neither recovery text nor a branch here, such
// as kNotFound, prints nothing.
void ReportResult(std::optional<Result> result, const Settings& settings,
                  const LIBRARY* library = nullptr) {
  std::string recovery =
      library != nullptr && result ? library->RecoveryText(*result, *settings.library) : "";
  if (!recovery.empty()) {
    std::fprintf(stderr, " %s ... \n", recovery.c_str());
  } else if (result == Result::kOk) {
    std::fputs("--Completed Successfully--  \n", stderr);
  } else if (result == Result::kNoLibrary) {
    std::fprintf(stderr, " %s is not a Library ... \n", settings.library->c_str());
  } else if (result == Result::kInUse) {
    std::fprintf(stderr, " %s is in use by another program - nothing changed ... \n",
                 settings.library->c_str());
  }
}

}  // namespace

int RunInvocation(const Settings& settings, std::unique_ptr<LIBRARY>& library) {
  const char* library_name = settings.library->c_str();
  LibraryOptions options =
      LibraryOptionsFrom(std::getenv("POMREL_SYNC"), std::getenv("POMREL_LOCK_WAIT_MS"),
                         std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  // The name is there, whether or not it can be read (a link counts, dangling or not).
  bool existed = CurrentFileSystem()->Examine(library_name) != FileKind::kMissing;

  if (settings.command == Command::kCreate) {
    std::printf("*** Create a new Library %s \n", library_name);
    // The question comes before Create, so any answer but yes leaves the existing file untouched.
    if (existed && !Confirm("Library already exists - overwrite ? [ y/n ] ")) return kExitStatus;
    // The new library never gets a password from the command line.
    if (LIBRARY::Create(library_name, OrNull(settings.description), nullptr, options) ==
        Result::kInUse) {
      ReportResult(Result::kInUse, settings);
      return kExitStatus;
    }
  }

  // existed still holds the answer from before CREATE, so library stays null when CREATE made a
  // file where none was.
  if (existed) {
    // A file that cannot be read (a FIFO or a device among them) is no library.
    if (LIBRARY::Open(library_name, "r+b", library, options) != Result::kOk) {
      ReportResult(Result::kNoLibrary, settings);
      return kExitStatus;
    }
    if (!PasswordAccepted(*library, settings)) return kExitStatus;
  } else if (settings.command != Command::kCreate) {
    std::fputs("Library does not exist ... \n", stdout);
    return kExitStatus;
  }

  // Tested before the command runs, so a changing command on a read-only library stops with this
  // message alone.
  if (library && library->IsLoaded() && library->IsReadOnly() &&
      ChangesTheLibrary(settings.command)) {
    std::fprintf(stderr, " %s is read-only - nothing changed ... \n", library_name);
    return kExitStatus;
  }
  std::optional<Result> result;
  // Dereferencing library is sound here: a command other than CREATE gets this far only if the
  // file existed and Open succeeded.
  if (settings.command != Command::kCreate && settings.command != Command::kNone) {
    CommandOutcome outcome = RunCommand(settings, *library);
    if (outcome.end_at_once) return kExitStatus;
    result = outcome.result;
  }
  // After CREATE, or with no command, result is still empty, so no success line appears.
  ReportResult(result, settings, library.get());
  return kExitStatus;
}
