// pomrel on a full disk: each command that grows a file, run as a real subprocess under a file-size
// limit at every step of that growth. It never prints "--Completed Successfully--", and the library
// it worked on stays sound.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hardening/hardening_fixture.h"

namespace fs = std::filesystem;

namespace {

struct PomrelRun {
  const char* name;
  std::vector<std::string> arguments;
  const char* target;  // the file the command writes besides the library, or null
};

void PrintTo(const PomrelRun& run, std::ostream* out) { *out << run.name; }

const std::vector<PomrelRun>& Runs() {
  static const std::vector<PomrelRun> runs = {
      {"create", {"-CREATE=new.lib", "-DESC=made on a full disk"}, "new.lib"},
      {"add_new_member", {"-LIB=work.lib", "-ADD=src/C.C"}, nullptr},
      {"add_version", {"-LIB=work.lib", "-ADD=src/A.C"}, nullptr},
      {"add_group", {"-LIB=work.lib", "-ADD_GROUP=G3", "-DESC=third group"}, nullptr},
      {"add_class", {"-LIB=work.lib", "-ADD_CLASS=K2", "-GROUP=G1", "-DESC=second"}, nullptr},
      {"compress", {"-LIB=work.lib", "-COMPRESS=packed.lib"}, "packed.lib"},
      {"list", {"-LIB=work.lib", "-LIST=report.txt"}, "report.txt"},
      {"extract", {"-LIB=work.lib", "-EXTRACT=A.C", "-VERSION=2"}, "A.C"},
      {"extract_group", {"-LIB=work.lib", "-EXTRACT_GROUP=G1"}, "A.C"},
      {"extract_class", {"-LIB=work.lib", "-EXTRACT_CLASS=K1"}, "A.C"},
  };
  return runs;
}

class PomrelOnAFullDisk : public HardeningFolder, public testing::WithParamInterface<PomrelRun> {
 protected:
  // Runs pomrel in the folder, with no standard input and files limited to limit bytes (none
  // when negative); returns what it wrote on its error stream.
  std::string RunPomrel(std::int64_t limit) {
    Reset(GetParam().target);
    std::vector<std::string> command{POMREL_BINARY};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    Transcript run = RunProgram(command, {.out_file = "/dev/null", .before_exec = [limit] {
                                            if (limit >= 0) LimitFileSize(limit);
                                          }});
    EXPECT_TRUE(run.status == 1) << "pomrel did not end with status 1";
    return run.err;
  }
};

TEST_P(PomrelOnAFullDisk, NeverReportsSuccessAndKeepsTheLibrarySound) {
  // CREATE never prints the completion line; its success is a library that loads.
  const bool creates = std::string(GetParam().name) == "create";
  const char* target = GetParam().target;
  const std::string with_room = RunPomrel(-1);
  if (creates) {
    ASSERT_TRUE(ReadStoredLibrary(target).consistent) << "fails even with room";
  } else {
    ASSERT_NE(with_room.find(kCompleted), std::string::npos) << "fails even with room";
  }
  const std::string success = ReadFile(kLibrary);
  const std::int64_t base = target ? 0 : static_cast<std::int64_t>(fixture_.size());
  const std::int64_t growth = target ? static_cast<std::int64_t>(fs::file_size(target))
                                     : static_cast<std::int64_t>(success.size()) - base;
  ASSERT_GT(growth, 0);
  for (std::int64_t room : RoomsShortOf(growth)) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(growth) + " bytes");
    std::string errors = RunPomrel(base + room);
    EXPECT_EQ(errors.find(kCompleted), std::string::npos) << errors;
    ExpectSoundAfterFailure(success, creates ? target : nullptr);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryGrowingCommand, PomrelOnAFullDisk, testing::ValuesIn(Runs()),
                         [](const testing::TestParamInfo<PomrelRun>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
