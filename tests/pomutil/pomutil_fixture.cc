/*
 * Builds libraries through the engine in this process, then runs programs on them as subprocesses
 * in the same folder. MakeWorkLibrary creates a library, stores its versions through AddVersion,
 * then adds groups and classes that refer to those members. The StoredVersion records it returns
 * carry offsets that a test can hand to Patch to change chosen bytes on disk.
 */
#include "tests/pomutil/pomutil_fixture.h"

#include <filesystem>
#include <fstream>

#include "engine/library.h"

namespace {

// DOS packed time: hours from bit 11, minutes from bit 5, seconds halved in the low five bits,
// here 0.
constexpr u16 kFileTime = (12 << 11) | (30 << 5);     // 12:30:00
// DOS packed date: years since 1980 from bit 9, so 45 is 2025, then month from bit 5 and day.
constexpr u16 kFileDate = (45 << 9) | (6 << 5) | 15;  // 2025-06-15

std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

}  // namespace

Transcript PomutilFolder::Pomutil(const std::vector<std::string>& arguments,
                                  const std::string& input) {
  std::vector<std::string> command = {POMUTIL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildOptions options = CommandLineRun(folder(), input, time_zone_);
  options.environment.insert(options.environment.end(), environment_.begin(), environment_.end());
  return RunProgram(command, options);
}

// Unlike Pomutil, this passes on neither time_zone_ nor environment_, so a test's settings there
// don't reach the tool.
Transcript PomutilFolder::Tool(const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"/usr/bin/" + name};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command, CommandLineRun(folder()));
}

// Opens the library anew for each call, so it must already exist. If the engine hands back no
// version, the result is an empty record with number 0.
StoredVersion PomutilFolder::AddVersion(const std::string& library, const std::string& file,
                                        const std::string& content) {
  Write(file, content);
  LIBRARY opened(PathOf(library).c_str(), "r+b");
  std::string source = PathOf(file);
  LIBFILE* version = nullptr;
  EXPECT_EQ(opened.AddFile(source.data(), kFileTime, kFileDate, nullptr, &version, 1), Result::kOk);
  if (version == nullptr) return {};
  return {version->Name(), version->Version(), content, version->Offset(), version->StoredSize()};
}

std::vector<StoredVersion> PomutilFolder::MakeWorkLibrary(const std::string& name,
                                                          const char* password) {
  EXPECT_EQ(LIBRARY::Create(PathOf(name).c_str(), "My tools", password), Result::kOk);
  std::vector<StoredVersion> versions;
  versions.push_back(AddVersion(name, "hello.c", "int main(void) { return 0; }\n"));
  versions.push_back(AddVersion(name, "hello.c", "int main(void) { return 1; }\n"));
  versions.push_back(AddVersion(name, "util.c", Numbered(40)));
  versions.push_back(AddVersion(name, "notes.txt", "first line\nno line end"));
  // Opened only after the AddVersion calls, each of which used a LIBRARY object of its own.
  LIBRARY library(PathOf(name).c_str(), "r+b");
  char sources[] = "SOURCES", docs[] = "DOCS", release[] = "RELEASE1", both[] = "BOTH";
  char hello[] = "HELLO.C", util[] = "UTIL.C", notes[] = "NOTES.TXT";
  EXPECT_EQ(library.AddGroup(sources, "C sources"), Result::kOk);
  EXPECT_EQ(library.AddGroup(docs, "Texts"), Result::kOk);
  EXPECT_EQ(library.AddToGroup(hello, sources), Result::kOk);
  EXPECT_EQ(library.AddToGroup(util, sources), Result::kOk);
  EXPECT_EQ(library.AddToGroup(notes, docs), Result::kOk);
  EXPECT_EQ(library.AddClass(release, "First release"), Result::kOk);
  EXPECT_EQ(library.AddClass(both, ""), Result::kOk);
  EXPECT_EQ(library.AddToClass(release, hello, "1"), Result::kOk);
  EXPECT_EQ(library.AddToClass(release, util, "1"), Result::kOk);
  EXPECT_EQ(library.AddToClass(both, hello, "1"), Result::kOk);
  EXPECT_EQ(library.AddToClass(both, hello, "2"), Result::kOk);
  return versions;
}

// Opening with in and out together keeps the file's other bytes and fails if the file is missing,
// which the final check reports.
void PomutilFolder::Patch(const std::string& name, std::int64_t offset, const std::string& bytes) {
  std::fstream file(PathOf(name), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good());
}

// A final line end adds no empty line, but blank lines inside count: "a\n\nb" gives "a", "" and
// "b".
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
