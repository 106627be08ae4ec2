// An output that replaces an existing file (an extracted member, a report) is synced before it is
// renamed over it, so that a power cut leaves the old file or the new one, never neither; many
// outputs of one command share one sync of the file system. Seen in the system calls pomrel makes.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/library.h"
#include "tests/hardening/hardening_fixture.h"

namespace fs = std::filesystem;

namespace {

struct OutputCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> existing;  // files there before the command
  const char* sync_setting;           // POMREL_SYNC
  std::vector<std::string> calls;     // the syncs and renames, in order
};

void PrintTo(const OutputCase& output, std::ostream* out) { *out << output.name; }

// The names of the sync and rename calls pomrel makes, in order.
std::vector<std::string> SyncsAndRenames(const std::vector<std::string>& arguments,
                                         const char* sync_setting) {
  std::vector<std::string> command{
      "strace", "-qq", "-o", "calls.txt", "-e",
      "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2", POMREL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Transcript run = RunProgram(
      command, {.environment = {LeakCheckOffUnderTracer(), {"POMREL_SYNC", sync_setting}},
                .input = "y\ny\ny\ny\ny\ny\n"});
  EXPECT_NE(run.err.find(kCompleted), std::string::npos) << run.out << run.err;
  std::vector<std::string> calls;
  std::istringstream lines(ReadFile("calls.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::string call = line.substr(0, line.find('('));
    calls.push_back(call.starts_with("rename") ? "rename" : call);
  }
  return calls;
}

class OutputSync : public HardeningFolder, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputSync, AnOutputThatReplacesAFileIsSyncedBeforeItsRename) {
  const OutputCase& output = GetParam();
  {
    LIBRARY library(kLibrary, "r+b");
    ASSERT_EQ(library.AddGroup(Text("MANY"), "six members"), Result::kOk);
    for (const char* name : {"D1.C", "D2.C", "D3.C", "D4.C", "D5.C", "D6.C"}) {
      WriteFile(std::string("src/") + name, std::string("member ") + name + "\n");
      ASSERT_EQ(library.AddFile(Text((std::string("src/") + name).c_str()), 1, 2, nullptr,
                                nullptr, 1),
                Result::kOk);
      ASSERT_EQ(library.AddToGroup(Text(name), Text("MANY")), Result::kOk);
    }
  }
  for (const std::string& name : output.existing) WriteFile(name, "the old file\n");
  EXPECT_EQ(SyncsAndRenames(output.arguments, output.sync_setting), output.calls);
  for (const std::string& name : output.existing) EXPECT_NE(ReadFile(name), "the old file\n");
}

const std::vector<std::string> kSixOld = {"D1.C", "D2.C", "D3.C", "D4.C", "D5.C", "D6.C"};

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputSync,
    testing::Values(
        OutputCase{"extract", {"-LIB=work.lib", "-EXTRACT=A.C"}, {"A.C"}, "on",
                   {"fdatasync", "rename"}},
        OutputCase{"report", {"-LIB=work.lib", "-LIST=report.txt"}, {"report.txt"}, "on",
                   {"fdatasync", "rename"}},
        OutputCase{"group_of_two", {"-LIB=work.lib", "-EXTRACT_GROUP=G1"}, {"A.C", "B.C"},
                   "on", {"fdatasync", "fdatasync", "rename", "rename"}},
        OutputCase{"group_of_six",
                   {"-LIB=work.lib", "-EXTRACT_GROUP=MANY"},
                   kSixOld,
                   "on",
                   {"syncfs", "rename", "rename", "rename", "rename", "rename", "rename"}},
        OutputCase{"group_unsynced",
                   {"-LIB=work.lib", "-EXTRACT_GROUP=MANY"},
                   kSixOld,
                   "off",
                   {"rename", "rename", "rename", "rename", "rename", "rename"}},
        OutputCase{"new_files_need_no_rename", {"-LIB=work.lib", "-EXTRACT_GROUP=MANY"}, {}, "on",
                   {}}),
    [](const testing::TestParamInfo<OutputCase>& test) { return std::string(test.param.name); });

}  // namespace
