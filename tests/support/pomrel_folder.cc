/*
 * Builds pomrel command lines, runs them in the fixture's folder through RunProgram and hands back
 * the Transcript. RunOk adds the checks on banner and status, and CreateLibrary, AddVersion and
 * Report build on it, each also checking standard error. A failed ASSERT ends only the helper it
 * stands in, so the test itself goes on after it.
 */
#include "tests/support/pomrel_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"

void PrintTo(const Answer& answer, std::ostream* os) { *os << '"' << answer.input << '"'; }

ChildOptions CommandLineRun(const std::string& folder, const std::string& input,
                            const std::string& time_zone) {
  return {.folder = folder,
          .environment = {{"TZ", time_zone}},
          .input = input,
          .time_limit = std::chrono::seconds(5)};
}

Transcript PomrelFolder::Run(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<std::string> command = {POMREL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildOptions options = CommandLineRun(folder_, input, time_zone_);
  options.environment.insert(options.environment.end(), environment_.begin(), environment_.end());
  return RunProgram(command, options);
}

namespace {

constexpr const char* kRunUser = "/usr/sbin/runuser";

}  // namespace

// Any user but root qualifies at once. Root needs both the runuser program and the user nobody,
// which RunUnprivileged then relies on, so a test asks here first.
bool PomrelFolder::CanRunUnprivileged() {
  return geteuid() != 0 || (access(kRunUser, X_OK) == 0 && getpwnam("nobody") != nullptr);
}

Transcript PomrelFolder::RunUnprivileged(const std::vector<std::string>& arguments,
                                         const std::string& input) {
  if (geteuid() != 0) return Run(arguments, input);
  const passwd* nobody = getpwnam("nobody");
  // A file left to root would make the run test root's rights instead of nobody's.
  auto give_to_nobody = [nobody](const std::filesystem::path& path) {
    // lchown changes a symbolic link itself, so a link in the folder does not hand over a file
    // outside it.
    if (lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      throw std::runtime_error("cannot give " + path.string() + " to nobody");
    }
  };
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
    give_to_nobody(entry.path());
  }
  // The iterator yields only what is inside the folder. The folder itself has mode 0700, so nobody
  // could not enter it without owning it.
  give_to_nobody(folder_);
  // The "--" ends runuser's own options, so pomrel's arguments, which start with a dash too, are
  // left to pomrel.
  std::vector<std::string> command = {kRunUser, "-u", "nobody", "--", POMREL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command, CommandLineRun(folder_, input, time_zone_));
}

Transcript PomrelFolder::RunOk(const std::vector<std::string>& arguments,
                               const std::string& input) {
  Transcript transcript = Run(arguments, input);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the caller
  // gets the transcript even after a failure.
  EXPECT_TRUE(transcript.out.starts_with(kBanner)) << transcript.out;
  EXPECT_EQ(transcript.status, 1);
  return transcript;
}

std::string PomrelFolder::PathOf(const std::string& name) const { return folder_ + "/" + name; }

void PomrelFolder::Write(const std::string& name, const std::string& bytes) {
  WriteFile(PathOf(name), bytes);
}

std::string PomrelFolder::Read(const std::string& name) const { return ReadFile(PathOf(name)); }

bool PomrelFolder::Exists(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

void PomrelFolder::SetModificationTime(const std::string& name, std::time_t when) {
  // Sets the access time and the modification time alike, to a whole second.
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, PathOf(name).c_str(), times, 0), 0);
}

void PomrelFolder::CreateLibrary(const std::string& name) {
  Transcript created = RunOk({"-CREATE=" + name});
  ASSERT_EQ(created.err, "");
  ASSERT_TRUE(Exists(name));
}

void PomrelFolder::AddVersion(const std::string& library, const std::string& file,
                              const std::string& content) {
  Write(file, content);
  Transcript added = RunOk({"-LIB=" + library, "-ADD=" + file});
  ASSERT_EQ(added.err, kCompleted) << added.out;
}

std::string PomrelFolder::Report(const std::string& library) {
  // The report's name is relative, so it lands in the child's working folder, where Read looks for
  // it.
  Transcript listed = RunOk({"-LIB=" + library, "-LIST=report.txt"});
  EXPECT_EQ(listed.err, kCompleted) << listed.out;
  return Read("report.txt");
}
