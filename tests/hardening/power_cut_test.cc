// A power cut at any point of a series of changes: every writing command of pomrel and the changes
// pomwin makes, through the engine's file seam. A file system behind the seam writes to the real
// disk and logs every operation (and, after each change that reported success, a mark and a copy
// of the libraries as they stand). The disk a machine may find after a power cut at any point of
// the log is then built from it, as a kernel may leave it: what was synced stays (a file's bytes by
// its sync, the folder's names by the folder's sync), and of each file's later writes, and of the
// folder's later names, any subset survives, in any order, a surviving write perhaps torn. On that
// disk the next program opens the libraries: each is as it was after the last change reported, or
// after the one under way; no journal is left; and pomutil's verify finds the library sound.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/record/libdata.h"
#include "engine/repair/verify.h"
#include "tests/hardening/hardening_fixture.h"
#include "tests/support/failing_stream.h"

namespace fs = std::filesystem;

namespace {

// One logged operation: kind, the name it concerns (and a second one for a rename), a position
// and its bytes.
struct Step {
  char kind;  // 'O' open creating, 'W' write, 'T' truncate, 'S' sync, 'R' remove, 'N' rename,
              // 'D' folder sync, 'C' a change reported done
  std::string name;
  std::string other;
  std::int64_t at = 0;
  std::string bytes;
};

Step MakeStep(char kind, std::string name, std::string other = "", std::int64_t at = 0,
              std::string bytes = "") {
  return Step{kind, std::move(name), std::move(other), at, std::move(bytes)};
}

// Logs each operation to a file (written at once, never buffered). The disk is built from the log
// alone, so syncs are logged but not made: nothing here needs the real disk to keep anything.
class LoggingFileSystem : public FileSystem {
 public:
  explicit LoggingFileSystem(const std::string& log)
      : fd_(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600)) {}
  ~LoggingFileSystem() override { close(fd_); }

  void Log(const Step& step) {
    std::ostringstream line;
    line << step.kind << ' ' << step.name.size() << ' ' << step.name << ' ' << step.other.size()
         << ' ' << step.other << ' ' << step.at << ' ' << step.bytes.size() << ' ' << step.bytes;
    std::string text = line.str();
    if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
  }

  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override;
  FileIdentity Identify(const char* path) override { return Real().Identify(path); }
  FileKind Examine(const char* path) override { return Real().Examine(path); }
  bool Replace(const char* from, const char* to) override {
    Log(MakeStep('N', from, to));
    return Real().Replace(from, to);
  }
  bool Remove(const char* path) override {
    Log(MakeStep('R', path));
    return Real().Remove(path);
  }
  bool SyncFolderOf(const char* path) override {
    Log(MakeStep('D', path));
    return true;
  }
  bool SyncFileSystemOf(const char* path) override {
    Log(MakeStep('D', path));  // every file of this one folder, and its names
    Log(MakeStep('S', "*"));
    return true;
  }

 private:
  static FileSystem& Real() { return *DefaultFileSystem(); }
  int fd_;
};

class LoggingStream : public FailingStream {
 public:
  LoggingStream(LoggingFileSystem* log, std::string name, std::unique_ptr<FileStream> real)
      : FailingStream(std::move(real)), log_(log), name_(std::move(name)) {}
  std::size_t Write(const void* buffer, std::size_t count) override {
    log_->Log(
        {'W', name_, "", inner().Tell(), std::string(static_cast<const char*>(buffer), count)});
    return inner().Write(buffer, count);
  }
  bool Truncate(std::int64_t length) override {
    log_->Log(MakeStep('T', name_, "", length));
    return inner().Truncate(length);
  }
  bool Sync() override {
    log_->Log(MakeStep('S', name_));
    return inner().Flush();
  }

 private:
  LoggingFileSystem* log_;
  std::string name_;
};

std::unique_ptr<FileStream> LoggingFileSystem::Open(const char* path, const char* mode) {
  bool existed = Real().Examine(path) != FileKind::kMissing;
  std::unique_ptr<FileStream> real = Real().Open(path, mode);
  if (real == nullptr) return nullptr;
  if (mode[0] == 'w') Log(existed ? MakeStep('T', path) : MakeStep('O', path));
  return std::make_unique<LoggingStream>(this, path, std::move(real));
}

std::vector<Step> ReadLog(const std::string& path) {
  std::string text = ReadFile(path);
  std::vector<Step> steps;
  std::size_t at = 0;
  auto field = [&](std::size_t count) {
    std::string value = text.substr(at, count);
    at += count + 1;
    return value;
  };
  auto number = [&] {
    std::size_t end = text.find(' ', at);
    std::int64_t value = std::stoll(text.substr(at, end - at));
    at = end + 1;
    return value;
  };
  while (at < text.size()) {
    Step step;
    step.kind = text[at];
    at += 2;
    step.name = field(static_cast<std::size_t>(number()));
    step.other = field(static_cast<std::size_t>(number()));
    step.at = number();
    std::size_t size = static_cast<std::size_t>(number());
    step.bytes = text.substr(at, size);
    at += size;
    steps.push_back(step);
  }
  return steps;
}

// The disk after a power cut, from the files there at the start and the log. Files are numbered
// (as inodes are); a name stands for a file.
class Disk {
 public:
  explicit Disk(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
      int file = next_++;
      durable_[file] = bytes;
      names_[name] = durable_names_[name] = file;
    }
  }
  void Apply(const Step& step) {
    switch (step.kind) {
      case 'O': {
        Step created = step;
        created.at = next_++;
        Rename(names_, created);
        pending_names_.push_back(created);
        break;
      }
      case 'W':
      case 'T':
        pending_[names_.at(step.name)].push_back(step);
        break;
      case 'S':
        if (step.name == "*") {
          for (auto& [file, writes] : pending_) Settle(file);
        } else {
          Settle(names_.at(step.name));
        }
        break;
      case 'R':
      case 'N':
        Rename(names_, step);
        pending_names_.push_back(step);
        break;
      case 'D':
        durable_names_ = names_;
        pending_names_.clear();
        break;
    }
  }
  // What survives: the durable state, then any subset of what is pending, in any order: of the
  // folder's names, and of each file's writes, a surviving write torn at a random byte at times.
  // (No two pending writes of one file overlap here, so any order is one a kernel may write in.)
  std::map<std::string, std::string> AfterCut(std::mt19937& random) const {
    std::map<std::string, int> names = durable_names_;
    for (const Step& step : Subset(pending_names_, random)) Rename(names, step);
    std::map<std::string, std::string> files;
    for (const auto& [name, file] : names) {
      std::string bytes = durable_.count(file) ? durable_.at(file) : "";
      auto pending = pending_.find(file);
      if (pending != pending_.end()) {
        for (const Step& write : Subset(pending->second, random)) {
          bool torn = random() % 4 == 0;
          Write(bytes, write, torn ? random() % (write.bytes.size() + 1) : write.bytes.size());
        }
      }
      files[name] = bytes;
    }
    return files;
  }

 private:
  static std::vector<Step> Subset(const std::vector<Step>& steps, std::mt19937& random) {
    std::vector<Step> kept;
    for (const Step& step : steps) {
      if (random() % 2) kept.push_back(step);
    }
    std::shuffle(kept.begin(), kept.end(), random);
    return kept;
  }
  // A name operation on names: a creation, a removal or a rename (one that finds no name to
  // remove or rename does nothing).
  static void Rename(std::map<std::string, int>& names, const Step& step) {
    if (step.kind == 'O') {
      names[step.name] = static_cast<int>(step.at);
      return;
    }
    auto found = names.find(step.name);
    if (found == names.end()) return;
    if (step.kind == 'N') names[step.other] = found->second;
    names.erase(step.name);
  }
  void Settle(int file) {
    for (const Step& write : pending_[file]) Write(durable_[file], write, write.bytes.size());
    pending_[file].clear();
  }
  static void Write(std::string& bytes, const Step& step, std::size_t count) {
    if (step.kind == 'T') {
      bytes.resize(static_cast<std::size_t>(step.at));
      return;
    }
    std::size_t end = static_cast<std::size_t>(step.at) + count;
    if (bytes.size() < end) bytes.resize(end, '\0');
    bytes.replace(static_cast<std::size_t>(step.at), count, step.bytes.substr(0, count));
  }
  int next_ = 0;
  std::map<int, std::string> durable_;
  std::map<int, std::vector<Step>> pending_;
  std::map<std::string, int> names_;
  std::map<std::string, int> durable_names_;
  std::vector<Step> pending_names_;  // since the folder's last sync
};

struct Change {
  const char* name;
  std::function<Result(LIBRARY&)> run;
};

LIBFILE* VersionOf(LIBRARY& library, const char* member, const char* version) {
  LIBFILE* found = nullptr;
  library.Find(std::string_view(member), version, kTypeFile, &found);
  return found;
}

// Every writing command of pomrel, as the engine calls it does, then the changes of pomwin.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"-ADD=src/C.C (a new member)",
       [](LIBRARY& l) { return l.AddFile(Text("src/C.C"), 1, 2, nullptr, nullptr, 1); }},
      {"-ADD=src/A.C (a third version)",
       [](LIBRARY& l) { return l.AddFile(Text("src/A.C"), 1, 2, nullptr, nullptr, 1); }},
      {"-DELETE=B.C -VERSION=2", [](LIBRARY& l) { return l.DeleteVersion(Text("B.C"), "2"); }},
      {"-ADD_GROUP=G3", [](LIBRARY& l) { return l.AddGroup(Text("G3"), "third"); }},
      {"-ADD_CLASS=K2", [](LIBRARY& l) { return l.AddClass(Text("K2"), "second"); }},
      {"-ADD_TO_GROUP=A.C -GROUP=G2",
       [](LIBRARY& l) { return l.AddToGroup(Text("A.C"), Text("G2")); }},
      {"-REMOVE_FROM_GROUP=A.C -GROUP=G1",
       [](LIBRARY& l) { return l.RemoveFromGroup(Text("A.C"), Text("G1")); }},
      {"-ADD_TO_CLASS=A.C -CLASS=K2",
       [](LIBRARY& l) { return l.AddToClass(Text("K2"), Text("A.C"), "2"); }},
      {"-REMOVE_FROM_CLASS=A.C -CLASS=K1",
       [](LIBRARY& l) { return l.RemoveFromClass(Text("K1"), Text("A.C"), "1"); }},
      {"-DELETE_CLASS=K1", [](LIBRARY& l) { return l.DeleteClass(Text("K1")); }},
      {"-COMPRESS=packed.lib", [](LIBRARY& l) { return l.Compress("packed.lib"); }},
      {"-CREATE=new.lib", [](LIBRARY&) { return LIBRARY::Create("new.lib", "new", nullptr); }},
      {"pomwin: add with a description",
       [](LIBRARY& l) {
         return l.InOneChange([&] {
           LIBFILE* added = nullptr;
           Result status = l.AddFile(Text("src/D.C"), 1, 2, nullptr, &added, 1);
           if (status != Result::kOk) return status;
           return l.SetDescription(added, "described in one change   ");
         });
       }},
      {"pomwin: modify a version's description",
       [](LIBRARY& l) { return l.SetDescription(VersionOf(l, "A.C", "1"), "modified"); }},
      {"pomwin: the library's description",
       [](LIBRARY& l) {
         LIBDATA* item = nullptr;
         Result found = l.Find(std::string_view(kDescriptionItem), nullptr, kTypeData, &item);
         return found == Result::kOk ? l.SetDataValue(item, "changed") : found;
       }},
  };
  return changes;
}

// The libraries in folder (the files whose names end in ".lib"), by name.
std::map<std::string, std::string> Libraries(const fs::path& folder) {
  std::map<std::string, std::string> libraries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".lib")) libraries[name] = ReadFile(entry.path());
  }
  return libraries;
}

class PowerCut : public HardeningFolder {
 protected:
  // Runs every change once in a child, logged; after each that reported success, a mark in the
  // log and a copy of the libraries in snapshot-N (N changes reported).
  std::vector<Step> RunAll() {
    WriteFile("src/D.C", "delta\n");
    RunInChild([] {
      LoggingFileSystem files("log");
      InstallFileSystem(&files);
      LIBRARY library(kLibrary, "r+b");
      int done = 0;
      for (const Change& change : Changes()) {
        if (change.run(library) != Result::kOk) break;
        files.Log(MakeStep('C', change.name));
        fs::path snapshot = "snapshot-" + std::to_string(++done);
        fs::create_directory(snapshot);
        for (const auto& [name, bytes] : Libraries(".")) WriteFile(snapshot / name, bytes);
      }
      InstallFileSystem(nullptr);
    });
    return ReadLog("log");
  }
  std::map<std::string, std::string> Snapshot(int done) const {
    if (done == 0) return {{kLibrary, fixture_}};
    return Libraries(folder_ / ("snapshot-" + std::to_string(done)));
  }
};

TEST_F(PowerCut, AtAnyPointEachStateIsBeforeOrAfterAndEveryReportedChangeSurvives) {
  const std::vector<Step> log = RunAll();
  const int all = static_cast<int>(
      std::count_if(log.begin(), log.end(), [](const Step& step) { return step.kind == 'C'; }));
  ASSERT_EQ(all, static_cast<int>(Changes().size()));
  std::mt19937 random(11);
  Disk disk({{kLibrary, fixture_}});
  int done = 0;
  int states = 0;
  for (std::size_t cut = 0; cut <= log.size(); ++cut) {
    if (cut > 0 && log[cut - 1].kind == 'C') {
      ++done;
    } else if (cut > 0) {
      disk.Apply(log[cut - 1]);
    }
    for (int draw = 0; draw < 16; ++draw, ++states) {
      SCOPED_TRACE("power cut before operation " + std::to_string(cut) + ", draw " +
                   std::to_string(draw) + ", " + std::to_string(done) + " changes reported" +
                   (done < all ? std::string(", under way: ") + Changes()[done].name : ""));
      fs::path after = folder_ / "after";
      fs::create_directory(after);
      for (const auto& entry : fs::directory_iterator(after)) fs::remove(entry.path());
      for (const auto& [name, bytes] : disk.AfterCut(random)) WriteFile(after / name, bytes);
      // The next program opens each library, and so rolls back what a journal holds.
      for (const auto& [name, bytes] : Libraries(after)) {
        LIBRARY library((after / name).c_str(), "r+b", LibraryOptions{.sync = false});
        ASSERT_TRUE(library.IsLoaded()) << name << " does not load after the cut";
      }
      for (const auto& entry : fs::directory_iterator(after)) {
        EXPECT_EQ(entry.path().string().find("-journal"), std::string::npos)
            << entry.path().filename() << " is left";
      }
      const std::map<std::string, std::string> now = Libraries(after);
      bool before = now == Snapshot(done);
      bool after_change = done < all && now == Snapshot(done + 1);
      EXPECT_TRUE(before || after_change) << "neither as before nor as after the change";
      VerifyReport report = VerifyLibrary((after / kLibrary).c_str());
      EXPECT_TRUE(report.Sound()) << (report.problems.empty() ? "" : report.problems[0].what);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(states, 3000);
}

}  // namespace
