// A power cut at any point of a series of changes. A file system behind the engine's seam writes
// to the real disk and logs every operation; the series runs in a child process that stops dead at
// the n-th operation. The disk the machine would find after a power cut is then built from the
// log: what was synced stays, and of what came after the last sync of each file (and of the
// folder, for names created, removed and renamed) only a random prefix survives, the last write of
// it perhaps torn. On that disk the next program opens the library: it loads, and every change
// that reported success before the cut is there.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/library.h"
#include "tests/hardening/hardening_fixture.h"
#include "tests/support/failing_stream.h"

namespace fs = std::filesystem;

namespace {

// One logged operation: kind, the name it concerns (and a second one for a rename), a position
// and its bytes.
struct Step {
  char kind;  // 'O' open creating, 'W' write, 'T' truncate, 'S' sync, 'R' remove, 'N' rename,
              // 'D' folder sync
  std::string name;
  std::string other;
  std::int64_t at = 0;
  std::string bytes;
};

Step MakeStep(char kind, std::string name, std::string other = "", std::int64_t at = 0,
              std::string bytes = "") {
  return Step{kind, std::move(name), std::move(other), at, std::move(bytes)};
}

// Logs each operation to a file (written at once, never buffered) and, at operation number
// stop_at, ends the process before doing it.
class LoggingFileSystem : public FileSystem {
 public:
  LoggingFileSystem(const std::string& log, int stop_at)
      : fd_(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600)), stop_at_(stop_at) {}

  void Log(const Step& step) {
    if (++count_ == stop_at_) _exit(0);
    std::ostringstream line;
    line << step.kind << ' ' << step.name.size() << ' ' << step.name << ' ' << step.other.size()
         << ' ' << step.other << ' ' << step.at << ' ' << step.bytes.size() << ' ' << step.bytes;
    std::string text = line.str();
    ::write(fd_, text.data(), text.size());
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
    return Real().SyncFolderOf(path);
  }

 private:
  static FileSystem& Real() { return *DefaultFileSystem(); }
  int fd_;
  int stop_at_;
  int count_ = 0;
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
    return inner().Sync();
  }

 private:
  LoggingFileSystem* log_;
  std::string name_;
};

std::unique_ptr<FileStream> LoggingFileSystem::Open(const char* path, const char* mode) {
  if (mode[0] == 'w') Log(MakeStep('O', path));
  std::unique_ptr<FileStream> real = Real().Open(path, mode);
  if (real == nullptr) return nullptr;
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

// The disk after a power cut, from the files there at the start and the log.
class Disk {
 public:
  explicit Disk(std::map<std::string, std::string> files) {
    for (auto& [name, bytes] : files) {
      int file = NewFile();
      durable_[file] = bytes;
      names_[name] = durable_names_[name] = file;
    }
  }
  void Apply(const Step& step) {
    switch (step.kind) {
      case 'O':
        if (!names_.count(step.name)) {
          names_[step.name] = NewFile();
          pending_names_.push_back(names_);
        }
        break;
      case 'W':
      case 'T':
        pending_[names_.at(step.name)].push_back(step);
        break;
      case 'S': {
        int file = names_.at(step.name);
        for (const Step& write : pending_[file]) Write(durable_[file], write, write.bytes.size());
        pending_[file].clear();
        break;
      }
      case 'R':
        names_.erase(step.name);
        pending_names_.push_back(names_);
        break;
      case 'N':
        names_[step.other] = names_.at(step.name);
        names_.erase(step.name);
        pending_names_.push_back(names_);
        break;
      case 'D':
        durable_names_ = names_;
        pending_names_.clear();
        break;
    }
  }
  // What survives: the durable state, then a random prefix of what is pending, the last write of
  // a prefix torn at a random byte.
  std::map<std::string, std::string> AfterCut(std::mt19937& random) const {
    std::map<std::string, int> names = durable_names_;
    if (!pending_names_.empty()) {
      std::size_t kept = random() % (pending_names_.size() + 1);
      if (kept > 0) names = pending_names_[kept - 1];
    }
    std::map<std::string, std::string> files;
    for (const auto& [name, file] : names) {
      std::string bytes = durable_.count(file) ? durable_.at(file) : "";
      auto pending = pending_.find(file);
      if (pending != pending_.end() && !pending->second.empty()) {
        std::size_t kept = random() % (pending->second.size() + 1);
        for (std::size_t i = 0; i < kept; ++i) {
          const Step& write = pending->second[i];
          std::size_t torn = i + 1 == kept && random() % 2 ? random() % (write.bytes.size() + 1)
                                                           : write.bytes.size();
          Write(bytes, write, torn);
        }
      }
      files[name] = bytes;
    }
    return files;
  }

 private:
  int NewFile() { return next_++; }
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
  std::vector<std::map<std::string, int>> pending_names_;
};

struct Change {
  const char* name;
  std::function<Result(LIBRARY&)> run;
  std::function<bool(LIBRARY&)> present;
};

bool Has(LIBRARY& library, const char* name, const char* version, s16 type) {
  LIBENTRY* entry = nullptr;
  return library.Find(std::string_view(name), version, type, &entry) == Result::kOk;
}

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"add C.C", [](LIBRARY& l) { return l.AddFile(Text("src/C.C"), 1, 2, nullptr, nullptr, 1); },
       [](LIBRARY& l) { return Has(l, "C.C", "1", kTypeFile); }},
      {"add A.C 3",
       [](LIBRARY& l) { return l.AddFile(Text("src/A.C"), 1, 2, nullptr, nullptr, 1); },
       [](LIBRARY& l) { return Has(l, "A.C", "3", kTypeFile); }},
      {"add group G3", [](LIBRARY& l) { return l.AddGroup(Text("G3"), "third"); },
       [](LIBRARY& l) { return Has(l, "G3", nullptr, kTypeGroup); }},
      {"delete B.C 2", [](LIBRARY& l) { return l.DeleteVersion(Text("B.C"), "2"); },
       [](LIBRARY& l) { return !Has(l, "B.C", "2", kTypeFile); }},
      {"delete class K1", [](LIBRARY& l) { return l.DeleteClass(Text("K1")); },
       [](LIBRARY& l) { return !Has(l, "K1", nullptr, kTypeClass); }},
  };
  return changes;
}

class PowerCut : public HardeningFolder {
 protected:
  // Runs every change in a child that stops at operation stop_at (never, when 0); returns how
  // many operations it logged and, in done, how many changes reported success.
  std::vector<Step> RunUntil(int stop_at, int* done) {
    Reset(nullptr);
    fs::remove("done");
    fs::remove("work.lib-journal");  // a child stopped before left it
    RunInChild([stop_at] {
      LoggingFileSystem files("log", stop_at);
      InstallFileSystem(&files);
      LIBRARY library(kLibrary, "r+b");
      std::ofstream out("done");
      for (const Change& change : Changes()) {
        if (change.run(library) != Result::kOk) break;
        out << change.name << std::endl;
      }
    });
    std::ifstream in("done");
    *done = 0;
    for (std::string line; std::getline(in, line);) ++*done;
    return ReadLog("log");
  }
};

TEST_F(PowerCut, AtAnyPointEveryReportedChangeSurvivesAndTheLibraryLoads) {
  int all = 0;
  const int steps = static_cast<int>(RunUntil(0, &all).size());
  ASSERT_EQ(all, static_cast<int>(Changes().size()));
  std::mt19937 random(11);
  for (int stop_at = 1; stop_at <= steps + 1; ++stop_at) {
    int done = 0;
    std::vector<Step> log = RunUntil(stop_at, &done);
    for (int cut = 0; cut < 4; ++cut) {
      SCOPED_TRACE("power cut before operation " + std::to_string(stop_at) + ", draw " +
                   std::to_string(cut) + ", " + std::to_string(done) + " changes reported");
      Disk disk({{kLibrary, fixture_}});
      for (const Step& step : log) disk.Apply(step);
      fs::path after = folder_ / "after";
      fs::remove_all(after);
      fs::create_directory(after);
      for (const auto& [name, bytes] : disk.AfterCut(random)) WriteFile(after / name, bytes);
      LIBRARY library((after / kLibrary).c_str(), "r+b");
      ASSERT_TRUE(library.IsLoaded()) << "the library does not load after the cut";
      EXPECT_FALSE(fs::exists(after / "work.lib-journal"));
      for (int i = 0; i < done; ++i) {
        EXPECT_TRUE(Changes()[i].present(library)) << Changes()[i].name << " reported, then lost";
      }
      StoredLibrary stored = ReadStoredLibrary((after / kLibrary).string());
      EXPECT_TRUE(stored.consistent) << stored.problem;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
