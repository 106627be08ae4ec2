// Several programs working on one library at the same time, as real pomrel processes: every change
// that reported success is in the library byte for byte, the header counts match the entries, no
// reader ever takes the library for something that is not one, and a library that stays locked is
// reported as in use with nothing changed.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"
#include "tests/hardening/hardening_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNotALibrary[] = "is not a Library";
constexpr char kInUse[] = " work.lib is in use by another program - nothing changed ... \n";

// One pomrel run as a worker saw it: "ok", "busy" (in use, nothing changed) or, on one line,
// what it printed.
std::string Verdict(const Transcript& run) {
  if (run.err.find(kCompleted) != std::string::npos) return "ok";
  if (run.err.find(kInUse) != std::string::npos) return "busy";
  std::string printed = "other: " + run.out + run.err;
  for (char& c : printed) c = c == '\n' ? '|' : c;
  return printed;
}

// Starts a worker process that runs each command line in turn (before_each first) and writes one
// verdict a line to log; returns its process id.
pid_t StartWorker(
    const std::vector<std::vector<std::string>>& commands, const std::string& log,
    const std::function<void()>& before_each = [] {}) {
  return StartInChild([&] {
    std::ofstream out(fs::absolute(log));
    for (const std::vector<std::string>& command : commands) {
      before_each();
      out << Verdict(RunPomrel(command)) << "\n";
    }
  });
}

// Starts a reader that lists the library until stop exists, writing one line per run that
// took the library for something that is not one.
pid_t StartReader(const std::string& stop, const std::string& log) {
  return StartInChild([&] {
    std::ofstream out(log);
    while (!fs::exists(stop)) {
      Transcript run = RunPomrel({"-LIB=work.lib", "-LIST=" + log + ".txt"});
      if ((run.out + run.err).find(kNotALibrary) != std::string::npos) out << run.err << "\n";
    }
  });
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WaitFor(const std::vector<pid_t>& children) {
  for (pid_t child : children) WaitForExit(child);
}

// Runs readers, one per log, until the workers are done.
void WaitBesideReaders(const std::vector<pid_t>& workers, const std::vector<std::string>& logs) {
  std::vector<pid_t> readers;
  for (const std::string& log : logs) readers.push_back(StartReader("stop", log));
  WaitFor(workers);
  WriteFile("stop", "");
  WaitFor(readers);
}

// The stored data of each active version, by member name and version.
std::map<std::pair<std::string, int>, std::string> ActiveData(const StoredLibrary& library) {
  std::map<std::pair<std::string, int>, std::string> data;
  for (const StoredEntry& entry : library.entries) {
    if (entry.type == 0 && entry.status == 1) {
      data[{entry.name, entry.version}] = entry.bytes.substr(119, entry.bytes.size() - 123);
    }
  }
  return data;
}

std::set<std::string> ActiveNames(const StoredLibrary& library, int type) {
  std::set<std::string> names;
  for (const StoredEntry& entry : library.entries) {
    if (entry.type == type && entry.status == 1) names.insert(entry.name);
  }
  return names;
}

class Concurrency : public HardeningFolder {
 protected:
  // A source file of its own for each worker and step, with content naming both.
  std::string Source(int worker, int step) {
    std::string name = "W" + std::to_string(worker) + "_" + std::to_string(step) + ".C";
    WriteFile(name, "worker " + std::to_string(worker) + " step " + std::to_string(step) + "\n" +
                        std::string(static_cast<std::size_t>(step * 37 % 700), 'x'));
    return name;
  }
};

TEST_F(Concurrency, EightWritersOfFiftyAddsEachLoseNothing) {
  constexpr int kWorkers = 8;
  constexpr int kSteps = 50;
  std::vector<pid_t> children;
  std::vector<std::vector<std::string>> sources(kWorkers);
  for (int worker = 0; worker < kWorkers; ++worker) {
    std::vector<std::vector<std::string>> commands;
    for (int step = 0; step < kSteps; ++step) {
      sources[worker].push_back(Source(worker, step));
      commands.push_back({"-LIB=work.lib", "-ADD=" + sources[worker].back()});
    }
    children.push_back(StartWorker(commands, "log" + std::to_string(worker)));
  }
  WaitBesideReaders(children, {"reader0", "reader1"});
  StoredLibrary library = ReadStoredLibrary(kLibrary);
  ASSERT_TRUE(library.consistent) << library.problem;
  auto stored = ActiveData(library);
  int reported = 0;
  for (int worker = 0; worker < kWorkers; ++worker) {
    std::vector<std::string> verdicts = Lines("log" + std::to_string(worker));
    ASSERT_EQ(verdicts.size(), static_cast<std::size_t>(kSteps));
    for (int step = 0; step < kSteps; ++step) {
      const std::string& name = sources[worker][step];
      bool present = stored.count({name, 1}) > 0;
      if (verdicts[step] == "ok") {
        ++reported;
        ASSERT_TRUE(present) << name << " was reported added but is missing";
        EXPECT_EQ((stored[{name, 1}]), ReadFile(name)) << name;
      } else {
        EXPECT_EQ(verdicts[step], "busy") << name;
        EXPECT_FALSE(present) << name << " was reported in use but is there";
      }
    }
  }
  EXPECT_GT(reported, kWorkers * kSteps / 2) << "most adds must get their turn";
  for (const char* reader : {"reader0", "reader1"}) {
    EXPECT_EQ(Lines(reader), std::vector<std::string>{}) << reader;
  }
}

TEST_F(Concurrency, AMixedRunFromSeveralProgramsLosesNothing) {
  constexpr int kSteps = 20;
  std::vector<std::vector<std::string>> adder, deleter, organiser, packer, extracter;
  std::vector<std::string> added, deleted_sources;
  for (int step = 0; step < kSteps; ++step) {
    added.push_back(Source(1, step));
    adder.push_back({"-LIB=work.lib", "-ADD=" + added.back()});
    deleted_sources.push_back(Source(2, step));
    deleter.push_back({"-LIB=work.lib", "-ADD=" + deleted_sources.back()});
    deleter.push_back({"-LIB=work.lib", "-DELETE=" + deleted_sources.back(), "-VERSION=1"});
    std::string n = std::to_string(step);
    organiser.push_back({"-LIB=work.lib", "-ADD_GROUP=GR" + n, "-DESC=group " + n});
    organiser.push_back({"-LIB=work.lib", "-ADD_CLASS=CL" + n, "-GROUP=x", "-DESC=class " + n});
    organiser.push_back(
        {"-LIB=work.lib", "-ADD_TO_GROUP=B.C", "-GROUP=G" + std::to_string(step % 2 + 1)});
    organiser.push_back(
        {"-LIB=work.lib", "-REMOVE_FROM_GROUP=B.C", "-GROUP=G" + std::to_string(step % 2 + 1)});
    packer.push_back({"-LIB=work.lib", "-COMPRESS=packed" + n + ".lib"});
    extracter.push_back({"-LIB=../work.lib", "-EXTRACT=A.C", "-VERSION=1"});
  }
  fs::create_directory("out");
  // Extraction writes into the current folder, and asks before it replaces a file.
  auto fresh_target = [] { fs::remove("A.C"); };
  std::vector<pid_t> children{StartWorker(adder, "adder"), StartWorker(deleter, "deleter"),
                              StartWorker(organiser, "organiser"), StartWorker(packer, "packer")};
  fs::current_path("out");
  children.push_back(StartWorker(extracter, "../extracter", fresh_target));
  fs::current_path("..");
  WaitBesideReaders(children, {"reader0"});
  StoredLibrary library = ReadStoredLibrary(kLibrary);
  ASSERT_TRUE(library.consistent) << library.problem;
  auto stored = ActiveData(library);
  std::vector<std::string> adds = Lines("adder");
  for (int step = 0; step < kSteps; ++step) {
    EXPECT_EQ(adds[step] == "ok", stored.count({added[step], 1}) > 0) << added[step];
    if (adds[step] == "ok") {
      EXPECT_EQ((stored[{added[step], 1}]), ReadFile(added[step]));
    }
  }
  std::vector<std::string> deletes = Lines("deleter");
  for (std::size_t step = 0; step < kSteps; ++step) {
    bool add_ok = deletes[2 * step] == "ok";
    bool delete_ok = deletes[2 * step + 1] == "ok";
    EXPECT_EQ(stored.count({deleted_sources[step], 1}) > 0, add_ok && !delete_ok)
        << deleted_sources[step];
  }
  std::vector<std::string> organised = Lines("organiser");
  std::set<std::string> groups = ActiveNames(library, 2);
  std::set<std::string> classes = ActiveNames(library, 3);
  for (std::size_t step = 0; step < kSteps; ++step) {
    std::string n = std::to_string(step);
    EXPECT_EQ(groups.count("GR" + n) > 0, organised[4 * step] == "ok") << n;
    EXPECT_EQ(classes.count("CL" + n) > 0, organised[4 * step + 1] == "ok") << n;
  }
  std::vector<std::string> packed = Lines("packer");
  for (int step = 0; step < kSteps; ++step) {
    std::string name = "packed" + std::to_string(step) + ".lib";
    if (packed[step] != "ok") continue;
    StoredLibrary copy = ReadStoredLibrary(name);
    EXPECT_TRUE(copy.consistent) << name << ": " << copy.problem;
  }
  std::vector<std::string> extracts = Lines("extracter");
  EXPECT_EQ(extracts.size(), static_cast<std::size_t>(kSteps));
  if (extracts.back() == "ok") {
    EXPECT_EQ(ReadFile("out/A.C"), "alpha one\n");
  }
  for (const std::vector<std::string>* log : {&adds, &deletes, &organised, &packed, &extracts}) {
    for (const std::string& verdict : *log) {
      EXPECT_TRUE(verdict == "ok" || verdict == "busy") << verdict;
    }
  }
  EXPECT_EQ(Lines("reader0"), std::vector<std::string>{});
}

TEST_F(Concurrency, ALibraryLockedForTooLongIsReportedAsInUseAndNothingChanges) {
  std::unique_ptr<FileStream> other = DefaultFileSystem()->Open(kLibrary, "r+b");
  ASSERT_TRUE(other->Lock(LockKind::kShared, 0));
  // Readers share the library with another reader.
  Transcript list = RunPomrel({"-LIB=work.lib", "-LIST=report.txt"});
  EXPECT_NE(list.err.find(kCompleted), std::string::npos) << list.err;

  // pomrel waits for the lock as long as POMREL_LOCK_WAIT_MS says (5 s when it is not set).
  auto started = std::chrono::steady_clock::now();
  Transcript add = RunPomrel({"-LIB=work.lib", "-ADD=src/C.C"},
                             {.environment = {{"POMREL_LOCK_WAIT_MS", "300"}}});
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(add.err, kInUse);
  EXPECT_EQ(add.err.find(kCompleted), std::string::npos);
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 4.5);
  EXPECT_EQ(ReadFile(kLibrary), fixture_);
  EXPECT_FALSE(fs::exists("work.lib-journal"));

  // Once the other program lets go, the same command goes through.
  other->Unlock();
  add = RunPomrel({"-LIB=work.lib", "-ADD=src/C.C"});
  EXPECT_NE(add.err.find(kCompleted), std::string::npos) << add.err;
}

}  // namespace
