#include "cli/commands.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "cli/prompt.h"
#include "engine/storage/file_system.h"
#include "engine/base/fixed_field.h"
#include "platform/dos/file_stamp.h"

namespace {

using Value = std::optional<std::string>;
using Outcome = CommandOutcome;

constexpr const char* kClassRequired = "A class name is required \n";
constexpr const char* kGroupRequired = "A group name is required \n";
constexpr const char* kModuleRequired = "A module name is required \n";
constexpr const char* kVersionRequired = "A version number is required \n";
constexpr const char* kFileRequired = "A file name is required \n";

// How a progress line shows a value: as typed, and empty while unset.
const char* Shown(const Value& value) { return value ? value->c_str() : ""; }

// A copy of a set value for the engine, which folds names in place; the setting keeps its text.
std::string EngineCopy(const Value& value) { return *value; }

// Reports the first unset value of the list on the error stream, in list order.
bool AllGiven(std::initializer_list<std::pair<const Value&, const char*>> required) {
  for (const auto& [value, message] : required) {
    if (!value) {
      std::fputs(message, stderr);
      return false;
    }
  }
  return true;
}

// A version typed without a number where the engine reads one ("v1", "last") would select the
// newest version; it is refused as a missing version is. An empty one keeps that meaning.
bool VersionUsable(const Value& version) {
  if (!version || version->empty()) return true;
  bool has_digits = false;
  VersionNumberOf(version->c_str(), &has_digits);
  if (has_digits) return true;
  std::fputs(kVersionRequired, stderr);
  return false;
}

// True when path names the library file itself, under whatever spelling.
bool IsTheLibrary(const char* path, const Settings& settings) {
  FileSystem* files = CurrentFileSystem();
  return files->Identify(path) == files->Identify(settings.library->c_str());
}

// Refuses, on the error stream, a command that would write its output over the library or over
// something that is not a file (a directory, FIFO or device), which is never opened.
bool RefusedTarget(const char* path, const Settings& settings) {
  if (IsTheLibrary(path, settings)) {
    std::fprintf(stderr, "%s is the library itself - not overwritten \n", path);
    return true;
  }
  if (CurrentFileSystem()->Examine(path) == FileKind::kOther) {
    std::fprintf(stderr, "%s is not a regular file - not overwritten \n", path);
    return true;
  }
  return false;
}

// A target that is there asks before it is replaced; a link counts, and "y" replaces the link.
bool MayOverwrite(const char* path) {
  return CurrentFileSystem()->Examine(path) == FileKind::kMissing || Confirm(kOverwriteFilePrompt);
}

// One line for each damaged version the extraction or compress met, after what it did with it.
Result ReportDamaged(Result status, const LIBRARY& library, const char* done) {
  if (status != Result::kDamagedData) return status;
  for (const LIBRARY::DamagedVersion& damaged : library.DamagedVersions()) {
    std::printf("%s version %d does not match its checksum - %s \n", damaged.member.c_str(),
                damaged.version, done);
  }
  return status;
}

// The lines after an ADD that did not succeed.
void ReportAddFailure(Result status) {
  if (status == Result::kTooManyVersions) {
    std::fputs("Too many versions of this file in the library. \n", stdout);
  } else if (status != Result::kOk) {
    std::printf("*** Error *** Status code = [%d]\n", ResultCode(status));
  }
}

Outcome Add(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.file, kFileRequired}})) return Outcome::EndAtOnce();
  std::printf("*** Add %s to Library %s \n", s.file->c_str(), s.library->c_str());
  std::optional<dos::DosStamp> stamp = dos::ReadFileStamp(s.file->c_str());
  if (!stamp && CurrentFileSystem()->Identify(s.file->c_str()).exists) {
    // There, but no regular file that can be read (a FIFO, a device, no read permission).
    ReportAddFailure(Result::kWriteFailed);
    return Result::kWriteFailed;
  }
  if (!stamp) {
    std::printf("File %s not found...\n", s.file->c_str());
    return Outcome::NoCall();
  }
  std::string source = EngineCopy(s.file);
  LIBFILE* added = nullptr;
  Result status = library.AddFile(source.data(), stamp->time, stamp->date, nullptr, &added, 1);
  ReportAddFailure(status);
  return status;
}

Outcome AddGroup(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.group, kGroupRequired}})) return Outcome::EndAtOnce();
  std::printf("*** Add group %s to Library %s \n", s.group->c_str(), s.library->c_str());
  std::string group = EngineCopy(s.group);
  return library.AddGroup(group.data(), OrNull(s.description));
}

// ADDTOGROUP and REMOVEFROMGROUP: the same checks around a different membership change.
Outcome ChangeGroup(const Settings& s, LIBRARY& library, const char* progress, bool add) {
  if (!AllGiven({{s.module, kModuleRequired}, {s.group, kGroupRequired}}))
    return Outcome::EndAtOnce();
  std::printf(progress, s.module->c_str(), s.group->c_str());
  std::string module = EngineCopy(s.module);
  std::string group = EngineCopy(s.group);
  return add ? library.AddToGroup(module.data(), group.data())
             : library.RemoveFromGroup(module.data(), group.data());
}

Outcome AddClass(const Settings& s, LIBRARY& library) {
  std::printf("*** Add class %s to Library %s \n", Shown(s.class_name), s.library->c_str());
  // The group name is required here although the class does not use it.
  if (!AllGiven({{s.class_name, kClassRequired}, {s.group, kGroupRequired}}))
    return Outcome::EndAtOnce();
  std::string class_name = EngineCopy(s.class_name);
  return library.AddClass(class_name.data(), OrNull(s.description));
}

Outcome AddToClass(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.class_name, kClassRequired},
                 {s.module, kModuleRequired},
                 {s.version, kVersionRequired}}) ||
      !VersionUsable(s.version)) {
    return Outcome::EndAtOnce();
  }
  std::printf("*** Add %s version %s to class %s \n", s.module->c_str(), s.version->c_str(),
              s.class_name->c_str());
  std::string class_name = EngineCopy(s.class_name);
  std::string module = EngineCopy(s.module);
  return library.AddToClass(class_name.data(), module.data(), s.version->c_str());
}

// The file EXTRACT will write: the chosen version's stored name, in the current directory. Empty
// when there is no such version, and then nothing is written.
std::optional<std::string> ExtractTarget(const Settings& s, LIBRARY& library) {
  LIBFILE* version = nullptr;
  if (library.Find(*s.module, OrNull(s.version), kTypeFile, &version) != Result::kOk) {
    return std::nullopt;
  }
  return std::string(LastPathComponent(version->Name()));
}

Outcome Extract(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.module, kModuleRequired}}) || !VersionUsable(s.version)) {
    return Outcome::EndAtOnce();
  }
  std::printf("*** Extract %s from Library %s \n", s.module->c_str(), s.library->c_str());
  if (std::optional<std::string> target = ExtractTarget(s, library)) {
    if (RefusedTarget(target->c_str(), s) || !MayOverwrite(target->c_str()))
      return Outcome::EndAtOnce();
  }
  std::string module = EngineCopy(s.module);
  return ReportDamaged(library.Extract(module.data(), OrNull(s.version), nullptr), library,
                       "written as stored");
}

// EXTRACTGROUP and EXTRACTCLASS: one name, one extract, and a message for an unknown name.
Outcome ExtractSet(const Settings& s, LIBRARY& library, const Value& name, const char* required,
                   const char* progress, const char* unknown, Result (LIBRARY::*extract)(char*)) {
  if (!AllGiven({{name, required}})) return Outcome::EndAtOnce();
  std::printf(progress, name->c_str(), s.library->c_str());
  std::string engine_name = EngineCopy(name);
  Result status = (library.*extract)(engine_name.data());
  // The name as the engine folded it: the name it looked for.
  if (status == Result::kNotFound) std::printf(unknown, engine_name.c_str());
  return ReportDamaged(status, library, "written as stored");
}

Outcome List(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.file, kFileRequired}})) return Outcome::EndAtOnce();
  std::printf("*** List modules in Library %s \n", s.library->c_str());
  if (RefusedTarget(s.file->c_str(), s)) return Outcome::EndAtOnce();
  return library.List(s.file->c_str());
}

Outcome Delete(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.module, kModuleRequired}}) || !VersionUsable(s.version)) {
    return Outcome::EndAtOnce();
  }
  std::printf("*** Delete module %s in Library %s \n", s.module->c_str(), s.library->c_str());
  std::string module = EngineCopy(s.module);
  return library.DeleteVersion(module.data(), OrNull(s.version));
}

Outcome Compress(const Settings& s, LIBRARY& library) {
  if (!AllGiven({{s.file, kFileRequired}})) return Outcome::EndAtOnce();
  std::printf("*** Compress Library %s \n", s.library->c_str());
  if (RefusedTarget(s.file->c_str(), s) || !MayOverwrite(s.file->c_str()))
    return Outcome::EndAtOnce();
  return ReportDamaged(library.Compress(s.file->c_str()), library, "copied as stored");
}

}  // namespace

CommandOutcome RunCommand(const Settings& settings, LIBRARY& library) {
  switch (settings.command) {
    case Command::kAdd:
      return Add(settings, library);
    case Command::kAddGroup:
      return AddGroup(settings, library);
    case Command::kAddToGroup:
      return ChangeGroup(settings, library, "*** Add %s to group %s \n", true);
    case Command::kRemoveFromGroup:
      return ChangeGroup(settings, library, "*** Remove %s from group %s \n", false);
    case Command::kAddClass:
      return AddClass(settings, library);
    case Command::kAddToClass:
      return AddToClass(settings, library);
    case Command::kExtract:
      return Extract(settings, library);
    case Command::kExtractGroup:
      return ExtractSet(settings, library, settings.group, kGroupRequired,
                        "*** Extract group %s from Library %s \n", "Unknown Group name %s \n",
                        &LIBRARY::ExtractGroup);
    case Command::kExtractClass:
      return ExtractSet(settings, library, settings.class_name, kClassRequired,
                        "*** Extract class %s from Library %s \n", "Unknown Class name %s \n",
                        &LIBRARY::ExtractClass);
    case Command::kList:
      return List(settings, library);
    case Command::kDelete:
      return Delete(settings, library);
    case Command::kCompress:
      return Compress(settings, library);
    case Command::kNone:
    case Command::kCreate:
      break;
  }
  return Outcome::NoCall();
}

bool ChangesTheLibrary(Command command) {
  switch (command) {
    case Command::kAdd:
    case Command::kAddGroup:
    case Command::kAddToGroup:
    case Command::kRemoveFromGroup:
    case Command::kAddClass:
    case Command::kAddToClass:
    case Command::kDelete:
      return true;
    case Command::kNone:
    case Command::kCreate:
    case Command::kExtract:
    case Command::kExtractGroup:
    case Command::kExtractClass:
    case Command::kList:
    case Command::kCompress:
      break;
  }
  return false;
}
