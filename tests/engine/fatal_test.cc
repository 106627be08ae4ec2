// Fatal paths end the process with status 1 after the front end's routine has the diagnostic;
// each runs in a child process.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/front_end_hooks.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/memory/linked_list.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

// The routine a front end installs; here it marks what reached it on the error stream.
void MarkOnErrorStream(const char* text) { std::fprintf(stderr, "[routine]%s[end]\n", text); }

// The name and number passed here come back in the diagnostic as " LIBRARY [17]". The size is so
// close to SIZE_MAX that adding a pointer-sized guard wraps: with 8 bytes the sum would be 5, so
// the allocator has to refuse before trusting such a sum.
void Allocate_TooMuch() { GuardedAllocate("LIBRARY", 17, SIZE_MAX - 2); }
void Report_MissingObject() { ReportMissingObject("LIBCLASS", 23); }
void Release_ForeignPointer() {
  static char foreign[64] = {};  // not from the allocator; static, so no leak is left behind
  // Pointing 16 bytes into the array keeps a look at the guard in front of the pointer inside the
  // array, where it finds zeros.
  GuardedRelease("RZLIST", 31, foreign + 16);
}
void Release_OverwrittenGuard() {
  char* block = static_cast<char*>(GuardedAllocate("LIBRARY", 40, 16));
  // The guard is the pointer-sized word directly before the block. The diagnostic expected for
  // this case carries 41, the number given to the release, not the 40 of the allocation.
  std::memset(block - sizeof(void*), 0x5A, sizeof(void*));
  GuardedRelease("LIBRARY", 41, block);
}

// An open library's entries live in its arena, which checks every guard when it gives them back.
void Arena_TooMuch() {
  EntryArena arena;
  arena.Allocate("LIBRARY", 18, SIZE_MAX - 2);
}
void Arena_OverwrittenGuard() {
  EntryArena arena;
  char* text = arena.Copy("LIBCLASS", 100, "MAIN.C");
  std::memset(text - sizeof(void*), 0x5A, sizeof(void*));
  // The arena looks at the guards only now, so the report names this call (LIBRARY, 42) and not
  // the Copy that made the damaged block.
  arena.ReleaseAll("LIBRARY", 42);
}
void Arena_OverrunIntoTheNextBlock() {
  EntryArena arena;
  char* first = arena.Copy("LIBCLASS", 100, "MAIN.C");
  // This second block supplies the guard that the overrun destroys. The first block's own guard
  // lies in front of its text and stays intact, so the damage is found only if ReleaseAll checks
  // more than the first block.
  arena.Copy("LIBCLASS", 101, "N/A");
  std::memset(first, 'X', 40);  // past its 16 bytes, over the next block's size and guard
  arena.ReleaseAll("LIBRARY", 43);
}

struct FatalCase {
  const char* label;
  void (*body)();
  const char* diagnostic;
  bool memory_line;  // printed by the command-line build only
};

// GoogleTest finds this by the parameter's namespace; without it, failures would show the struct
// as raw bytes.
void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.label; }

// Whether text is the command-line build's last line, " Memory at end   N bytes " with a count N.
bool IsMemoryAtEndLine(std::string_view text) {
  constexpr std::string_view kHead = " Memory at end   ", kTail = " bytes \n";
  // Using <= demands at least one character between head and tail. Without it the digit test would
  // pass on an empty count, and in a shorter text the two parts could overlap. The shortest match
  // has 17 + 1 + 8 = 26 characters.
  if (text.size() <= kHead.size() + kTail.size()) return false;
  if (!text.starts_with(kHead) || !text.ends_with(kTail)) return false;
  std::string_view count = text.substr(kHead.size(), text.size() - kHead.size() - kTail.size());
  // isdigit is undefined for negative values, hence the cast.
  return std::all_of(count.begin(), count.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

class FatalTest : public EngineTest, public ::testing::WithParamInterface<FatalCase> {};

// The hooks of the two programs: pomrel's, and pomwin's (only its own routine).
FrontEndHooks CommandLine() { return CommandLineHooks(MarkOnErrorStream); }
FrontEndHooks Desktop() { return FrontEndHooks{.show_fatal_message = MarkOnErrorStream}; }

TEST_P(FatalTest, RoutineGetsTheDiagnosticAndTheProcessEndsWithStatus1) {
  const FatalCase& c = GetParam();
  // The diagnostic and exit status must be the same for both programs; only standard output may
  // differ.
  for (bool command_line : {true, false}) {
    SCOPED_TRACE(command_line ? "command line" : "desktop");
    Transcript child = RunInChild([&] {
      // Installed inside the child, so the hooks vanish with it and the test process keeps its
      // own.
      InstallFrontEnd(command_line ? CommandLine() : Desktop());
      c.body();
      // Reached only if the body returns. The text would then break the checks on standard output
      // below, which is how a fatal path that carries on gets noticed.
      std::printf("went on\n");
    });
    // Separates a regular exit from a crash, for which the status check would mean nothing.
    ASSERT_TRUE(child.exited()) << child.err;
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, std::string("[routine]") + c.diagnostic + "[end]\n");
    if (c.memory_line && command_line) {
      EXPECT_TRUE(IsMemoryAtEndLine(child.out)) << child.out;
    } else {
      EXPECT_EQ(child.out, "");
    }
  }
}

// Diagnostics are compared character for character, including the blanks at either end. The memory
// line is expected after the out-of-memory and missing-object cases but not after a bad release.
// Labels become part of the test names, so they must be unique and contain only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, FatalTest,
    ::testing::Values(
        FatalCase{"OutOfMemory", Allocate_TooMuch, " LIBRARY [17] Insufficent memory ", true},
        FatalCase{"MissingObject", Report_MissingObject, " LIBCLASS [23] Bad Object", true},
        FatalCase{"ForeignPointer", Release_ForeignPointer, " RZLIST [31] Bad De-Allocate", false},
        FatalCase{"OverwrittenGuard", Release_OverwrittenGuard, " LIBRARY [41] Bad De-Allocate",
                  false},
        FatalCase{"ArenaOutOfMemory", Arena_TooMuch, " LIBRARY [18] Insufficent memory ", true},
        FatalCase{"ArenaOverwrittenGuard", Arena_OverwrittenGuard, " LIBRARY [42] Bad De-Allocate",
                  false},
        FatalCase{"ArenaOverrun", Arena_OverrunIntoTheNextBlock, " LIBRARY [43] Bad De-Allocate",
                  false}),
    [](const ::testing::TestParamInfo<FatalCase>& test) { return std::string(test.param.label); });

class OpenFatalTest : public EngineTest {};

TEST_F(OpenFatalTest, UnreadableLibraryEndsTheProgramAfterItsDiagnostic) {
  struct Case {
    FrontEndHooks hooks;
    const char* err;
  };
  // With the command-line hooks the message passes through the routine and so carries its marks.
  // With the desktop hooks it reaches the error stream directly, with different text and no marks.
  for (const Case& c : {Case{CommandLine(), "[routine]Bad File Name [end]\n"},
                        Case{Desktop(), "Could not open missing.lib \n"}}) {
    Transcript child = RunInChild([&] {
      InstallFrontEnd(c.hooks);
      LIBRARY library("missing.lib", "r+b");
      std::printf("went on\n");
    });
    ASSERT_TRUE(child.exited()) << child.err;
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, c.err);
    EXPECT_EQ(child.out, "");
  }
}

TEST_F(OpenFatalTest, CommandLineEndsSilentlyWhenAnElementDiesBeforeItsObject) {
  Transcript child = RunInChild([] {
    InstallFrontEnd(CommandLine());
    auto* object = new LISTOBJECT("ORPHAN");
    {
      // The inner scope destroys the list while object is still alive. That alone ends the
      // process, with status 1 and no message, so neither the print nor a delete of object would
      // be reached.
      LINKLIST list("Library");
      list.insert(object);
    }
    std::printf("went on\n");
  });
  ASSERT_TRUE(child.exited()) << child.err;
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "");
  EXPECT_EQ(child.out, "");
}

TEST_F(OpenFatalTest, ClosingALibraryCatchesADamagedGuardOfAnEntry) {
  {
    // The scope closes the library before the children start, so each opens a complete file of its
    // own accord.
    auto library = CreateAndOpen();
    ASSERT_EQ(AddContent(*library, "main.c", "int x;\n"), Result::kOk);
  }
  // The intact round is the control: closing the same library without damage must let the program
  // go on, so the exit in the second round is due to the guard.
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    Transcript child = RunInChild([&] {
      InstallFrontEnd(CommandLine());
      auto library = Open();
      auto* item = Lookup<LIBDATA>(*library, "DESCRIPTION", kTypeData);
      // The item's value has its own arena block, so the word before the text is that block's
      // guard. Nothing happens until reset() gives the entries back.
      if (damaged) std::memset(item->value - sizeof(void*), 0x5A, sizeof(void*));
      library.reset();
      std::printf("went on\n");
    });
    ASSERT_TRUE(child.exited()) << child.err;
    EXPECT_EQ(child.status, damaged ? 1 : 0);
    EXPECT_EQ(child.err, damaged ? "[routine] LIBRARY [49] Bad De-Allocate[end]\n" : "");
    EXPECT_EQ(child.out, damaged ? "" : "went on\n");
  }
}

TEST_F(OpenFatalTest, CannotOpenFileReachesTheRoutineAndTheProgramGoesOn) {
  Transcript child = RunInChild([] {
    InstallFrontEnd(CommandLine());
    // The folder does not exist, so the file cannot be created. Creation reports this through the
    // same routine as the fatal cases but then returns, and the caller gets a result whose code is
    // 9.
    Result status = LIBRARY::Create("no/such/dir/NEW.LIB", nullptr, nullptr);
    std::printf("went on with %d\n", ResultCode(status));
  });
  ASSERT_TRUE(child.exited()) << child.err;
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "[routine]Cannot Open File no/such/dir/NEW.LIB[end]\n");
  EXPECT_EQ(child.out, "went on with 9\n");
}

}  // namespace
}  // namespace enginetest
