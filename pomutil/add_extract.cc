/*
 * Runs the commands that add files, put members in a group and extract members. Each gathers its
 * names with CollectNames and refuses to go on without any, though an extract may name a group
 * instead. Adding and joining do their work in a callback that RunChange runs as one change; the
 * callback notes the cause in a Failure, which is printed after the change has ended. Extracting
 * changes the process's working folder, goes on past failures and carries the gravest outcome into
 * the exit status.
 */
#include "pomutil/add_extract.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

#include "engine/base/fixed_field.h"
#include "platform/dos/file_stamp.h"
#include "pomutil/progress.h"

namespace fs = std::filesystem;

namespace {

// The names given, then those read from names_from, one a line (a carriage return before the line
// end is not part of the name; empty lines are skipped). False after a message when names_from
// cannot be read.
bool CollectNames(const std::vector<std::string>& given,
                  const std::optional<std::string>& names_from, std::vector<std::string>* names) {
  *names = given;
  if (!names_from) return true;
  std::ifstream file;
  // With "-" the file stays unopened and standard input is read; a file of that very name can be
  // given as "./-".
  if (*names_from != "-") {
    file.open(*names_from);
    if (!file) {
      Complain(*names_from, "cannot be read");
      return false;
    }
  }
  std::istream& in = *names_from == "-" ? std::cin : file;
  for (std::string line; std::getline(in, line);) {
    // The carriage return goes before the test for an empty line, so a line holding only "\r" is
    // skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names->push_back(line);
  }
  return true;
}

struct Source {
  std::string path;
  dos::DosStamp stamp;
  std::int64_t bytes;
};

// Every file with its time stamp; false after a message naming each one that cannot be read.
bool ReadStamps(const std::vector<std::string>& paths, std::vector<Source>* sources) {
  // The loop goes on after a failure, so one run names every unreadable file.
  bool all = true;
  for (const std::string& path : paths) {
    std::optional<dos::DosStamp> stamp = dos::ReadFileStamp(path.c_str());
    if (!stamp) {
      Complain(path, "cannot be read as a file");
      all = false;
      continue;
    }
    // The size serves only the progress display, so a failure to get it counts as 0 bytes and does
    // not stop the add.
    std::error_code error;
    auto bytes = static_cast<std::int64_t>(fs::file_size(path, error));
    sources->push_back({path, *stamp, error ? 0 : bytes});
  }
  return all;
}

std::string WhyNotAdded(Result status) {
  switch (status) {
    case Result::kNoName:
      return "its name is no member name (1 to 12 characters)";
    case Result::kTooManyVersions:
      return "its member has as many active versions as the library allows (pomutil "
             "max-versions raises the limit)";
    case Result::kWriteFailed:
      return "it could not be read in full, or the library could not be written";
    default:
      return WhyNotChanged(status);
  }
}

// Puts the member in the group unless it is there already.
Result JoinGroup(LIBRARY& library, const LIBGROUP& group, const std::string& member) {
  LIBMODULE* module = nullptr;
  if (library.Find(std::string_view(member), nullptr, kTypeModule, &module) != Result::kOk) {
    return Result::kNotFound;
  }
  // Membership already there counts as success, so joining again does not fail the change.
  if (module->InGroup(group.number)) return Result::kOk;
  // AddToGroup takes writable character pointers, so it gets copies of the names.
  std::string name = member;
  std::string group_name = group.name;
  return library.AddToGroup(name.data(), group_name.data());
}

// What went wrong within the change, to be told once it is put back.
struct Failure {
  // Empty when the failure concerns no single file; RunChange then puts the library's path in
  // front of the message.
  std::string file;
  std::string why;
};

// The group of that name, made when there is none. Null after noting the failure.
LIBGROUP* GroupToJoin(LIBRARY& library, const std::string& name, Failure* failure) {
  LIBGROUP* group = nullptr;
  if (library.Find(std::string_view(name), nullptr, kTypeGroup, &group) == Result::kOk) {
    return group;
  }
  std::string made = name;
  // AddGroup gives back only a status, so the new group is looked up again to get its pointer.
  Result status = library.AddGroup(made.data(), "");
  if (status == Result::kOk &&
      library.Find(std::string_view(name), nullptr, kTypeGroup, &group) == Result::kOk) {
    return group;
  }
  *failure = {"", status == Result::kNoName
                      ? "the group name " + name + " is longer than 79 characters"
                      : "the group " + name + " cannot be made: " + WhyNotChanged(status)};
  return nullptr;
}

// Puts every member in the group, made when there is none.
Result JoinAll(LIBRARY& library, const std::string& group_name,
               const std::vector<std::string>& members, Failure* failure) {
  LIBGROUP* group = GroupToJoin(library, group_name, failure);
  // The status only has to differ from kOk to make the change fail; the text shown is the one
  // GroupToJoin noted.
  if (group == nullptr) return Result::kWriteFailed;
  // Names that fold to the same text become one entry, so each member is joined once. The set also
  // makes the joining follow sorted order, not the order given.
  std::set<std::string> folded;
  for (std::string member : members) {
    FoldToUpper(member.data());
    folded.insert(member);
  }
  for (const std::string& member : folded) {
    Result status = JoinGroup(library, *group, member);
    if (status == Result::kOk) continue;
    std::string why = status == Result::kNotFound ? "there is no such member"
                      : status == Result::kNoSlotChanged
                          ? "it is in as many groups as a member may be"
                          : WhyNotChanged(status);
    *failure = {"", member + " cannot join the group " + group->name + ": " + why};
    return status;
  }
  return Result::kOk;
}

// Adds the files in the order given and stops at the first one refused; every return of a status
// other than kOk also fills failure.
Result AddAll(LIBRARY& library, const std::vector<Source>& sources,
              const std::optional<std::string>& group_name, Failure* failure) {
  std::int64_t total_bytes = 0;
  for (const Source& source : sources) total_bytes += source.bytes;
  Progress progress("files added", static_cast<std::int64_t>(sources.size()), total_bytes);
  std::vector<std::string> members;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // A copy, because AddFile writes into it; sources[i].path keeps the name as the user gave it
    // for the failure message.
    std::string path = sources[i].path;  // folded in place to the member's name
    Result status = library.AddFile(path.data(), sources[i].stamp.time, sources[i].stamp.date,
                                    nullptr, nullptr, 1);
    if (status != Result::kOk) {
      *failure = {sources[i].path, WhyNotAdded(status)};
      return status;
    }
    // Taken from the folded copy, without its folders: "in/A.TXT" gives "A.TXT".
    members.push_back(fs::path(path).filename().string());
    progress.Advance(1, sources[i].bytes);
  }
  // Joining comes after all the adds, since JoinGroup must find each member in the library. It is
  // still inside the same change, so a failed join makes the whole add fail.
  return group_name ? JoinAll(library, *group_name, members, failure) : Result::kOk;
}

// Runs change on the library opened to be changed, in one change; tells why nothing changed.
int RunChange(const std::string& path, const PasswordOption& password, const char* nothing_done,
              const std::function<Result(LIBRARY&, Failure*)>& change) {
  std::unique_ptr<LIBRARY> library = OpenLibraryToChange(path, password);
  if (library == nullptr) return kExitError;
  Failure failure;
  Result status = library->InOneChange([&] { return change(*library, &failure); });
  if (status == Result::kOk) return kExitOk;
  // An empty reason means the status came from the change itself and not from the callback, which
  // notes a reason whenever it fails.
  if (failure.why.empty()) failure = {"", WhyNotChanged(status)};
  Complain(failure.file.empty() ? path : failure.file, failure.why);
  Complain(path, nothing_done);
  return kExitError;
}

}  // namespace

int AddCommand(const AddOptions& options, const PasswordOption& password) {
  std::vector<std::string> names;
  if (!CollectNames(options.files, options.names_from, &names)) return kExitError;
  if (names.empty()) {
    Complain(options.library, "no files to add");
    return kExitError;
  }
  std::vector<Source> sources;
  // Done before the library is opened, so an unreadable file ends the command without a change
  // being started.
  if (!ReadStamps(names, &sources)) {
    Complain(options.library, "nothing added");
    return kExitError;
  }
  return RunChange(options.library, password, "nothing added",
                   [&](LIBRARY& library, Failure* failure) {
                     return AddAll(library, sources, options.group, failure);
                   });
}

int JoinGroupCommand(const JoinOptions& options, const PasswordOption& password) {
  std::vector<std::string> members;
  if (!CollectNames(options.members, options.names_from, &members)) return kExitError;
  if (members.empty()) {
    Complain(options.library, "no members to put in the group");
    return kExitError;
  }
  return RunChange(options.library, password, "nothing changed",
                   [&](LIBRARY& library, Failure* failure) {
                     return JoinAll(library, options.group, members, failure);
                   });
}

int ExtractCommand(const ExtractOptions& options, const PasswordOption& password) {
  std::vector<std::string> members;
  if (!CollectNames(options.members, options.names_from, &members)) return kExitError;
  if (members.empty() && !options.group) {
    Complain(options.library, "no members to extract");
    return kExitError;
  }
  // The library is held by its absolute name, since the work goes on in the folder written into.
  std::error_code error;
  std::string library_path = fs::absolute(options.library, error).string();
  std::unique_ptr<LIBRARY> library = OpenLibrary(library_path, password);
  if (library == nullptr) return kExitError;
  // From here on relative paths start at the folder written into. The file of names has been read
  // by now, so its path still counted from the folder the command was started in.
  if (chdir(options.into.c_str()) != 0) {
    Complain(options.into, "is no folder that can be written into");
    return kExitError;
  }
  int exit_status = kExitOk;
  // Reports one outcome and raises the exit status without lowering it: damaged data set
  // kExitProblem only while it is kExitOk, other failures set kExitError. One damaged member and
  // one not found therefore end in kExitError, in either order.
  auto note = [&](const std::string& what, Result status) {
    if (status == Result::kOk) return;
    if (status == Result::kDamagedData) {
      Complain(options.library, what + ": written, but the stored data are damaged");
      if (exit_status == kExitOk) exit_status = kExitProblem;
      return;
    }
    Complain(options.library,
             what + (status == Result::kNotFound ? ": not found" : ": cannot be written"));
    exit_status = kExitError;
  };
  // A group and single members may be given together; the group is written first.
  if (options.group) {
    std::string group = *options.group;
    note("group " + group, library->ExtractGroup(group.data()));
  }
  // Counts only the members named, not those of the group, and has no byte total.
  Progress progress("members extracted", static_cast<std::int64_t>(members.size()), 0);
  for (const std::string& name : members) {
    // Extract takes a writable pointer, so it gets a copy and the message keeps the name as given.
    std::string member = name;
    note(name, library->Extract(member.data(), nullptr, nullptr));
    progress.Advance(1, 0);
  }
  return exit_status;
}
