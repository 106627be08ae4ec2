// Writes the seed corpus of the fuzz targets into the folder named by its argument:
//   library/   small valid libraries made by the engine, one for each kind of entry and state;
//   keywords/  argument lists for the keyword scan, one argument per line;
//   journal/   journals as the engine writes them: a first part alone, both parts, a torn one;
//   progman_commands/  execute texts as setup sends them, and malformed ones;
//   execute_payload/   DDE execute payloads: a format word and a text.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/front_end.h"
#include "engine/library.h"
#include "engine/storage/journal.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The engine folds names in place, so every name handed over is a fresh copy.
struct Text {
  explicit Text(const char* text) : value(text) {}
  operator char*() { return value.data(); }
  std::string value;
};

void AddSource(LIBRARY& library, const char* name, const std::string& content) {
  WriteFile(name, content);
  library.AddFile(Text(name), 0x6000, 0x2a21, nullptr, nullptr, 1);
  fs::remove(name);
}

void MakeEmpty() { LIBRARY::Create("empty.lib", "An empty library", nullptr); }

void MakeFull() {
  LIBRARY::Create("full.lib", "Members, groups and classes", "SECRET");
  LIBRARY library("full.lib", "r+b");
  AddSource(library, "MAIN.C", "int main(void) { return 0; }\n");
  AddSource(library, "MAIN.C", "int main(void) { return 1; }\n");
  AddSource(library, "MAIN.C", std::string(600, '\xff'));  // more than one copy buffer
  AddSource(library, "EMPTY.H", "");
  AddSource(library, "OLD.C", "gone\n");
  library.DeleteVersion(Text("OLD.C"), "1");
  library.AddGroup(Text("TOOLS"), "Tools");
  library.AddGroup(Text("GONE"), "Deleted group");
  library.AddToGroup(Text("MAIN.C"), Text("TOOLS"));
  library.AddToGroup(Text("EMPTY.H"), Text("TOOLS"));
  library.AddClass(Text("RELEASE"), "Release 1");
  library.AddToClass(Text("RELEASE"), Text("MAIN.C"), "2");
  library.AddToClass(Text("RELEASE"), Text("EMPTY.H"), nullptr);
  library.AddData(Text("OWNER"), "seed corpus");
  LIBGROUP* gone = nullptr;
  if (library.Find(Text("GONE"), nullptr, kTypeGroup, &gone) == Result::kOk)
    library.MarkDeleted(gone);
}

void MakeCompressed() {
  LIBRARY library("full.lib", "r+b");
  library.Compress("compressed.lib");
}

// A member stored under the name the fuzz target gives the library file: extracting it must not
// write over the library.
void MakeSelfNamed() {
  LIBRARY::Create("self.lib", nullptr, nullptr);
  LIBRARY library("self.lib", "r+b");
  AddSource(library, "FUZZ.LIB", "not the library\n");
}

const char* const kArgumentLists[] = {
    "-LIB=work.lib\n-ADD=main.c\n",
    "-lib=Work.LIB\n-EXTRACT=main.c\n-VERSION=2\n-PASSWORD=Secret\n",
    "-LIB=\nwork.lib\n-DESC=\n-LIST=x\n",
    "-CREATE=new.lib\n-DESC=A new library\n",
    "-LIB=a.lib\n-ADD_CLASS=rel\n-GROUP=tools\n",
    "-LIB=a.lib\n-ADD_TO_CLASS=main.c\n-CLASS=rel\n-VERSION=1\n",
    "-LIB=a.lib\n-classname=Release\n-EXTRACT_CLASS=Release\n",
    "-LIB=a.lib\n-CLASS\n-EXTRACT_GROUP=tools\n",
    "-LIB=a.lib\n-EXTRACT=x.c\n-DELETE=y.c\n",
    "-LIB=a.lib\n-LISTING=out.txt\n",
    "-LIB=a.lib\njunk\n-LIST=out.txt\n",
    "-LIST=out=1.txt\n-LIB=a.lib\n-COMPRESS=b.lib\n",
    "-LIB=a.lib\n-ADD_GROUP=tools\n-ADD_TO_GROUP=main.c\n-REMOVE_FROM_GROUP=main.c\n",
};

const char* const kProgmanTexts[] = {
    "[CreateGroup(Pomrel)][AddItem(/opt/pomrel\\POMWIN.EXE,Pomrel)]",
    " [CreateGroup(\"Source Tools\",tools.grp)]\r\n[ShowGroup(Source Tools,1)] ",
    "[AddItem(/home/a (old)/b[1]/pomwin,Pomrel)][DeleteGroup(x)]",
    "[ExitProgman(1)",
    "CreateGroup(Pomrel)",
    "[(x)]",
    "",
};

void MakeJournals(const fs::path& folder) {
  const std::string head = "POMREL library head";
  const std::string start = EncodeJournalStart(4096, head);
  const std::string whole =
      start + EncodeJournalRegions(start, 4200,
                                   {{0, head, "POMREL library HEAD"}, {2048, "old", "new"}});
  WriteFile(folder / "first-part", start);
  WriteFile(folder / "both-parts", whole);
  WriteFile(folder / "torn", whole.substr(0, whole.size() - 5));
  WriteFile(folder / "no-regions", start + EncodeJournalRegions(start, 4096, {}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus FOLDER\n");
    return 2;
  }
  InstallFrontEnd(FrontEndHooks{.show_fatal_message = [](const char*) {}});
  const fs::path root = fs::absolute(argv[1]);
  fs::create_directories(root / "library");
  for (const char* corpus : {"keywords", "journal", "progman_commands", "execute_payload"})
    fs::create_directories(root / corpus);
  fs::current_path(root / "library");
  MakeEmpty();
  MakeFull();
  MakeCompressed();
  MakeSelfNamed();
  int number = 0;
  for (const char* arguments : kArgumentLists)
    WriteFile(root / "keywords" / ("arguments-" + std::to_string(++number)), arguments);
  MakeJournals(root / "journal");
  number = 0;
  for (const char* text : kProgmanTexts) {
    ++number;
    WriteFile(root / "progman_commands" / ("text-" + std::to_string(number)), text);
    // CF_TEXT (1), then the text; and a payload cut inside its format word.
    WriteFile(root / "execute_payload" / ("text-" + std::to_string(number)),
              std::string("\1\0\0\0", 4) + text);
  }
  WriteFile(root / "execute_payload" / "short", std::string("\1\0", 2));
  return 0;
}
