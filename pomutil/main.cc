// pomutil: verify, salvage, list, print, compare and export libraries. Exit status 0 on success,
// 1 when the job found a problem (damage, a difference), 2 on a usage or file error.
#include <CLI/CLI.hpp>
#include <cstdlib>

#include "pomutil/checks.h"
#include "pomutil/git_export.h"
#include "pomutil/listing.h"
#include "pomutil/open_library.h"
#include "pomutil/versions.h"

namespace {

constexpr char kVersion[] = "pomutil " POMUTIL_VERSION;

struct Arguments {
  PasswordOption password;
  std::string library, member, other;
  bool json = false;
  s32 version = 0;
  std::optional<s32> to;
  std::optional<std::string> file;
  bool keep_bad_checksums = false;
  bool force = false;
};

void AddLibrary(CLI::App* command, Arguments& a) {
  command->add_option("LIB", a.library, "the library file")->required();
}

void AddVersion(CLI::App* command, Arguments& a) {
  command->add_option("--version", a.version, "the version number (default: the newest)")
      ->check(CLI::PositiveNumber);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Checks, repairs, lists, prints, compares and exports Pomrel libraries.", "pomutil"};
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);
  Arguments a;
  std::string password;
  app.add_option("--password", password,
                 "the library's password (else POMREL_PASSWORD, else asked on a terminal)")
      ->each([&a](const std::string& text) { a.password.given = text; });

  CLI::App* ls = app.add_subcommand("ls", "List members, versions, groups and classes");
  AddLibrary(ls, a);
  ls->add_flag("--json", a.json, "write one JSON document");

  CLI::App* cat = app.add_subcommand("cat", "Write a version's bytes to standard output");
  AddLibrary(cat, a);
  cat->add_option("MEMBER", a.member, "the member")->required();
  AddVersion(cat, a);

  CLI::App* diff = app.add_subcommand(
      "diff", "Unified diff of a version against another version, a file, or its predecessor");
  AddLibrary(diff, a);
  diff->add_option("MEMBER", a.member, "the member")->required();
  AddVersion(diff, a);
  CLI::Option* to = diff->add_option("--to", a.to, "the other version")->check(CLI::PositiveNumber);
  diff->add_option("--file", a.file, "a file on disk to compare with")->excludes(to);

  CLI::App* verify = app.add_subcommand("verify", "Check the whole library file; change nothing");
  AddLibrary(verify, a);

  CLI::App* salvage =
      app.add_subcommand("salvage", "Write a new library from what a damaged one still holds");
  salvage->add_option("DAMAGED", a.library, "the damaged library")->required();
  salvage->add_option("NEW", a.other, "the new library to write")->required();
  salvage->add_flag("--keep-bad-checksums", a.keep_bad_checksums,
                    "keep versions whose data do not match their checksum");
  salvage->add_flag("--force", a.force, "replace NEW when it exists");

  CLI::App* export_git = app.add_subcommand("export-git", "Write the history as a Git repository");
  AddLibrary(export_git, a);
  export_git->add_option("DIR", a.other, "a new or empty folder")->required();

  for (CLI::App* command : app.get_subcommands({})) command->fallthrough();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? kExitOk : kExitError;
  }

  if (ls->parsed()) return ListCommand(a.library, a.json, a.password);
  if (cat->parsed()) return CatCommand({a.library, a.member, a.version}, a.password);
  if (diff->parsed()) {
    return DiffCommand({a.library, a.member, a.version, a.to, a.file}, a.password);
  }
  if (verify->parsed()) return VerifyCommand(a.library, a.password);
  if (salvage->parsed()) {
    return SalvageCommand({a.library, a.other, a.keep_bad_checksums, a.force}, a.password);
  }
  return ExportGitCommand(a.library, a.other, a.password);
}
