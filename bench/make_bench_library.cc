// Makes the libraries the benchmarks work on, through the engine, and the source trees:
//   make_bench_library entries PATH COUNT       about COUNT entries: members of one short version
//   make_bench_library group PATH COUNT         COUNT members of 100 bytes, all in group ALL
//   make_bench_library half-deleted PATH MIB    MIB MiB of 1 MiB versions, two per member, the
//                                               older of each deleted
//   make_bench_library versions PATH COUNT      COUNT versions of 64 lines of text, three per
//                                               member; the first line of version n (from 0 on) is
//                                               "int value_0 = n;"
//   make_bench_library tree FOLDER COUNT VERSION KIB
//                                               COUNT synthetic C files of 1 to KIB KiB into
//                                               FOLDER, as they stand in version VERSION
// Member names are M000001.C and so on; the library is made anew.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/front_end_hooks.h"
#include "engine/library.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSource[] = "make_bench_library.source";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_bench_library: %s\n", what.c_str());
  std::exit(2);
}

void WriteSource(std::size_t bytes) {
  std::ofstream out(kSource, std::ios::binary | std::ios::trunc);
  std::string block(1 << 16, 'x');
  for (std::size_t left = bytes; left > 0;) {
    std::size_t chunk = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(chunk));
    left -= chunk;
  }
  if (!out) Fail("cannot write the source file");
}

void WriteSourceText(long number) {
  std::ofstream out(kSource, std::ios::binary | std::ios::trunc);
  for (int line = 0; line < 64; ++line) out << "int value_" << line << " = " << number << ";\n";
  if (!out) Fail("cannot write the source file");
}

std::string MemberName(long number) {
  char name[32];
  std::snprintf(name, sizeof name, "M%06ld.C", number);
  return name;
}

// Adds the source file as the next version of member number (renamed for the call, since the
// member name is the file's name).
void AddAsMember(LIBRARY& library, long number) {
  std::string name = MemberName(number);
  fs::rename(kSource, name);
  Result status = library.AddFile(name.data(), 0x6000, 0x2a21, nullptr, nullptr, 1);
  fs::rename(name, kSource);
  if (status != Result::kOk)
    Fail("adding " + name + " returned " + std::to_string(ResultCode(status)));
}

// Synthetic C source for member number as it stands in version: about bytes long, the same lines
// in every version but one in twenty changed by each version and a line added, as a history of
// small edits looks.
std::string SyntheticSource(long number, long version, std::size_t bytes) {
  std::string text = "/* member " + std::to_string(number) + " */\n#include <stdio.h>\n\n";
  char line[160];
  for (long i = 0; text.size() < bytes; ++i) {
    long edited = (i % 20 == version % 20) ? version : 0;
    std::snprintf(line, sizeof line,
                  "static int function_%ld_%ld(int x) { return x * %ld + %ld; } /* %ld */\n",
                  number, i, (number * 31 + i * 7) % 97, i + edited, edited);
    text += line;
  }
  for (long v = 2; v <= version; ++v)
    text += "/* changed in version " + std::to_string(v) + " */\n";
  return text;
}

// 1 KiB to kib KiB, spread evenly over the members.
std::size_t SourceBytes(long number, long kib) {
  return static_cast<std::size_t>(1 + (number * 7919) % kib) << 10;
}

void WriteTree(const fs::path& folder, long count, long version, long kib) {
  fs::create_directories(folder);
  for (long member = 1; member <= count; ++member) {
    std::ofstream out(folder / MemberName(member), std::ios::binary | std::ios::trunc);
    out << SyntheticSource(member, version, SourceBytes(member, kib));
    if (!out) Fail("cannot write the tree");
  }
}

void Require(Result status, const char* what) {
  if (status != Result::kOk)
    Fail(std::string(what) + " returned " + std::to_string(ResultCode(status)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "tree" && argc == 6) {
    WriteTree(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    return 0;
  }
  if (argc != 4) Fail("usage: make_bench_library entries|group|half-deleted|versions PATH COUNT");
  InstallFrontEnd(CommandLineHooks([](const char* text) { std::fputs(text, stderr); }));
  const char* path = argv[2];
  const long count = std::atol(argv[3]);
  const LibraryOptions options =
      LibraryOptionsFrom(std::getenv("POMREL_SYNC"), std::getenv("POMREL_LOCK_WAIT_MS"));
  Require(LIBRARY::Create(path, "Benchmark library", nullptr, options), "creating the library");
  LIBRARY library(path, "r+b", options);
  // Every add in one change: one lock, one journal and one sync for the whole library, not one of
  // each for each of a hundred thousand adds.
  Result made = library.InOneChange([&] {
    if (kind == "entries") {
      WriteSource(40);
      for (long member = 1; 2 + 2 * member <= count; ++member) AddAsMember(library, member);
    } else if (kind == "group") {
      WriteSource(100);
      char group[] = "ALL";
      Require(library.AddGroup(group, "every member"), "adding the group");
      for (long member = 1; member <= count; ++member) {
        AddAsMember(library, member);
        std::string name = MemberName(member);
        Require(library.AddToGroup(name.data(), group), "adding to the group");
      }
    } else if (kind == "half-deleted") {
      WriteSource(1 << 20);
      for (long member = 1; 2 * member <= count; ++member) {
        AddAsMember(library, member);
        AddAsMember(library, member);
        std::string name = MemberName(member);
        Require(library.DeleteVersion(name.data(), "1"), "deleting a version");
      }
    } else if (kind == "versions") {
      for (long version = 0; version < count; ++version) {
        WriteSourceText(version);
        AddAsMember(library, version / 3 + 1);
      }
    } else {
      Fail("unknown kind " + kind);
    }
    return Result::kOk;
  });
  Require(made, "making the library");
  fs::remove(kSource);
  return 0;
}
