// Opening a library reads its records, not its members' data: pomrel, traced while it opens a
// library of versions smaller than any block it reads, reads a small part of the file and still
// reports every entry.
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/pomrel_folder.h"

namespace {

constexpr const char* kStrace = "/usr/bin/strace";

class OpenReadsTest : public PomrelFolder {
 protected:
  // Bytes that the reads of the traced program took from files whose path ends in name: lines
  // such as `read(3</dir/NAME>, ..., 65536) = 4096`.
  static std::int64_t BytesReadFrom(const std::string& trace_path, const std::string& name) {
    std::ifstream trace(trace_path);
    const std::string file = "/" + name + ">";
    std::int64_t bytes = 0;
    for (std::string line; std::getline(trace, line);) {
      const bool read_call = line.starts_with("read(") || line.starts_with("pread64(");
      const std::size_t result = line.rfind(" = ");
      if (!read_call || result == std::string::npos || line.find(file) > result) continue;
      const std::string count = line.substr(result + 3);
      if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) {
        bytes += std::stoll(count);
      }
    }
    return bytes;
  }
};

TEST_F(OpenReadsTest, OpeningALibraryOfSmallVersionsReadsTheirRecordsOnly) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace";
  CreateLibrary("BIG.LIB");
  constexpr int kMembers = 24;
  for (int i = 0; i < kMembers; ++i) {
    // 20 KiB: smaller than one block of a reader that refills in blocks.
    AddVersion("BIG.LIB", "M" + std::to_string(i) + ".C",
               std::string(20 << 10, static_cast<char>('a' + i % 26)));
  }
  AddVersion("BIG.LIB", "M0.C", std::string(30 << 10, 'z'));
  const auto size = static_cast<std::int64_t>(Read("BIG.LIB").size());

  ChildOptions options = CommandLineRun(folder());
  options.environment.push_back(LeakCheckOffUnderTracer());
  Transcript run = RunProgram({kStrace, "-y", "-o", PathOf("trace"), "-e", "trace=read,pread64",
                               POMREL_BINARY, "-LIB=BIG.LIB", "-LIST=REPORT.TXT"},
                              options);
  ASSERT_NE(run.err.find(kCompleted), std::string::npos) << run.out << run.err;
  std::string report = Read("REPORT.TXT");
  for (const char* member : {"M0.C", "M23.C"}) {
    EXPECT_NE(report.find(member), std::string::npos) << member << " missing:\n" << report;
  }

  std::int64_t read = BytesReadFrom(PathOf("trace"), "BIG.LIB");
  EXPECT_GT(read, 0) << "the trace names no read of the library";
  // Each record and its first small read; a reader that refills in blocks reads nearly all.
  EXPECT_LT(read, size / 8) << read << " of " << size << " bytes read";
}

}  // namespace
