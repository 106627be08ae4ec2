// pomutil: verify, salvage, list, print, compare and export libraries. Exit status 0 on success,
// 1 when the job found a problem (damage, a difference), 2 on a usage or file error.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <limits>
#include <new>

#include "pomutil/add_extract.h"
#include "pomutil/checks.h"
#include "pomutil/git_export.h"
#include "pomutil/listing.h"
#include "pomutil/mount_command.h"
#include "pomutil/open_library.h"
#include "pomutil/standard_output.h"
#include "pomutil/version_limit.h"
#include "pomutil/versions.h"

namespace {

constexpr char kVersion[] = "pomutil " POMUTIL_VERSION;

// The options of the subcommands are bound to these fields by reference, so the struct must live
// until parsing is over. Subcommands share fields: "other" is NEW for salvage, and DIR for
// export-git, mount and unmount. That works because one run parses exactly one subcommand.
struct Arguments {
  PasswordOption password;
  std::string library, member, other;
  bool json = false;
  // 0 means that no --version was given; kVersionNumber refuses 0, so a user cannot pass it.
  s32 version = 0;
  std::optional<s32> to;
  std::optional<std::string> file;
  bool keep_bad_checksums = false;
  bool force = false;
  bool foreground = false;
};

void AddLibrary(CLI::App* command, Arguments& a) {
  command->add_option("LIB", a.library, "the library file")->required();
}

// A version number: 1 or more, within what the file format holds.
const CLI::Validator kVersionNumber(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      // strtoll sets errno on overflow but does not clear it on success, so an older error would
      // make a good number look bad.
      errno = 0;
      long long number = std::strtoll(text.c_str(), &end, 10);
      // The whole text must be the number: "12x" leaves end at the x and is refused. The test for
      // empty text is needed because there *end is '\0' although no digit was read.
      bool whole = !text.empty() && *end == '\0' && errno == 0;
      // An empty string tells CLI11 that the value is accepted; other text is the error message.
      // 3000000000 fits a long long but not an s32, whose largest value is 2147483647, so it is
      // refused here.
      if (whole && number >= 1 && number <= std::numeric_limits<s32>::max()) return "";
      return text + " is not a version number (1 to " +
             std::to_string(std::numeric_limits<s32>::max()) + ")";
    },
    "NUMBER");

void AddVersion(CLI::App* command, Arguments& a) {
  command->add_option("--version", a.version, "the version number (default: the newest)")
      ->check(kVersionNumber);
}

// The arguments without --password and its value, which is taken here, before CLI11 reads the
// rest: "--password=" (an empty password) would otherwise take the word after it as its value.
// False after a message when --password lacks its value.
bool TakePassword(int argc, char** argv, std::vector<std::string>* rest, PasswordOption* password) {
  // The program name stays at index 0, as in argv; UnknownSubcommand starts at 1 and Run drops it
  // before parsing.
  rest->push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // After "--" words are no longer options, so a later "--password" is passed on as an ordinary
    // word. The "--" itself is copied too, since CLI11 must see it.
    if (argument == "--") {
      rest->insert(rest->end(), argv + i, argv + argc);
      break;
    }
    if (argument.rfind("--password=", 0) == 0) {
      // "--password=" has 11 characters, so "--password=abc" gives "abc" and "--password=" gives
      // an empty password, which still counts as given.
      password->given = argument.substr(11);
    } else if (argument == "--password") {
      if (i + 1 == argc) {
        std::fputs("pomutil: --password needs a value\n", stderr);
        return false;
      }
      // The next word is the value whatever it looks like, even when it starts with a dash. When
      // the option is repeated, the last one wins.
      password->given = argv[++i];
    } else {
      rest->push_back(argument);
    }
  }
  return true;
}

// The first word that is not an option, when it names no subcommand; else null.
std::optional<std::string> UnknownSubcommand(CLI::App& app, const std::vector<std::string>& args) {
  // Needs the words TakePassword has left: in "--password x ls" the x would otherwise be taken for
  // the subcommand.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return std::nullopt;
    if (args[i].empty() || args[i][0] == '-') continue;
    // An empty filter makes CLI11 return every subcommand defined, not just those parsed; nothing
    // has been parsed yet at this point.
    for (CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == args[i]) return std::nullopt;
    }
    return args[i];
  }
  return std::nullopt;
}

// Joins the names in the order in which Run defines them, as in "ls, cat, diff".
std::string SubcommandNames(CLI::App& app) {
  std::string names;
  for (CLI::App* command : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  return names;
}

// Defines the command line, takes the password out of it, parses the rest and hands over to one
// subcommand, whose result is the exit status. CLI11 writes parsed values straight into the locals
// here, so they must be declared before the options that name them and be read only after parsing.
int Run(int argc, char** argv) {
  CLI::App app{"Checks, repairs, lists, prints, compares and exports Pomrel libraries.", "pomutil"};
  app.set_version_flag("--version", kVersion);
  // Exactly one subcommand must be given; the chain of tests at the end relies on it.
  app.require_subcommand(1);
  Arguments a;
  std::string password;  // taken by TakePassword; the option stands here for --help
  app.add_option("--password", password,
                 "the library's password (else POMREL_PASSWORD, else asked on a terminal)");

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
  CLI::Option* to = diff->add_option("--to", a.to, "the other version")->check(kVersionNumber);
  // A version is compared with another version or with a file, so CLI11 refuses --file together
  // with --to.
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

  // Options that belong to one subcommand go straight into its own struct. LIB is still bound to
  // a.library by AddLibrary and is copied over after parsing.
  AddOptions add_options;
  CLI::App* add = app.add_subcommand("add", "Add many files in one change: all of them or none");
  AddLibrary(add, a);
  add->add_option("FILE", add_options.files, "a file to add as the next version of its member");
  add->add_option("--from-file", add_options.names_from,
                  "more names of files, one a line (- for standard input)");
  add->add_option("--group", add_options.group, "put every member added in this group");

  JoinOptions join_options;
  CLI::App* join =
      app.add_subcommand("join-group", "Put many members in a group in one change");
  AddLibrary(join, a);
  join->add_option("GROUP", join_options.group, "the group (made when there is none)")
      ->required();
  join->add_option("MEMBER", join_options.members, "a member to put in the group");
  join->add_option("--from-file", join_options.names_from,
                   "more names of members, one a line (- for standard input)");

  ExtractOptions extract_options;
  CLI::App* extract =
      app.add_subcommand("extract", "Write the newest version of many members into a folder");
  AddLibrary(extract, a);
  extract->add_option("MEMBER", extract_options.members, "a member to extract");
  extract->add_option("--from-file", extract_options.names_from,
                      "more names of members, one a line (- for standard input)");
  extract->add_option("--group", extract_options.group, "every member of this group");
  extract->add_option("--into", extract_options.into, "the folder to write into (default: .)");

  // Stays empty when N is left out, which lets the command tell showing the limit from setting it.
  std::optional<s32> max_versions;
  CLI::App* limit = app.add_subcommand("max-versions",
                                       "Show or set how many active versions one member may have");
  AddLibrary(limit, a);
  limit->add_option("N", max_versions, "the new limit")->check(CLI::PositiveNumber);

  CLI::App* mount = app.add_subcommand("mount", "Show the library as a read-only folder");
  AddLibrary(mount, a);
  mount->add_option("DIR", a.other, "the folder to mount it on")->required();
  mount->add_flag("-f,--foreground", a.foreground, "serve in the foreground until unmounted");
  CLI::App* unmount = app.add_subcommand("unmount", "End a mount that pomutil mount made");
  unmount->add_option("DIR", a.other, "the mounted folder")->required();

  // Lets the options of the program itself, such as --version, also stand after a subcommand that
  // does not define them; cat and diff have a --version of their own. The loop must come after the
  // last add_subcommand, or later ones would be missed.
  for (CLI::App* command : app.get_subcommands({})) command->fallthrough();
  std::vector<std::string> args;
  if (!TakePassword(argc, argv, &args, &a.password)) return kExitError;
  // Checked before parsing so that a mistyped name gets a message that lists the valid ones.
  if (std::optional<std::string> unknown = UnknownSubcommand(app, args)) {
    std::fprintf(stderr, "pomutil: %s is not a subcommand; the subcommands are %s\n",
                 unknown->c_str(), SubcommandNames(app).c_str());
    return kExitError;
  }
  try {
    // CLI11 expects a vector of arguments in reverse order. rend() - 1 leaves out args[0], the
    // program name: {pomutil, ls, x} becomes {x, ls}.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with exit code 0, and app.exit prints their
    // text. The codes it has for real errors are replaced by kExitError, to keep to the statuses
    // promised at the top.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitError;  // --help, --version
    std::fprintf(stderr, "pomutil: %s\nRun pomutil --help for more information.\n", e.what());
    return kExitError;
  }

  if (ls->parsed()) return ListCommand(a.library, a.json, a.password);
  if (cat->parsed()) return CatCommand({a.library, a.member, a.version}, a.password);
  if (diff->parsed()) {
    return DiffCommand({a.library, a.member, a.version, a.to, a.file}, a.password);
  }
  if (verify->parsed()) return VerifyCommand(a.library, a.password);
  if (add->parsed()) {
    // LIB was parsed into a.library, so it has to be copied before the command runs; join-group
    // and extract do the same.
    add_options.library = a.library;
    return AddCommand(add_options, a.password);
  }
  if (join->parsed()) {
    join_options.library = a.library;
    return JoinGroupCommand(join_options, a.password);
  }
  if (extract->parsed()) {
    extract_options.library = a.library;
    return ExtractCommand(extract_options, a.password);
  }
  if (limit->parsed()) return MaxVersionsCommand(a.library, max_versions, a.password);
  if (salvage->parsed()) {
    return SalvageCommand({a.library, a.other, a.keep_bad_checksums, a.force}, a.password);
  }
  if (mount->parsed()) return MountCommand({a.library, a.other, a.foreground}, a.password);
  if (unmount->parsed()) return UnmountCommand(a.other);
  // Only export-git is left: parsing has already refused a line with no subcommand or with more
  // than one.
  return ExportGitCommand(a.library, a.other, a.password);
}

}  // namespace

// No exception leaves: whatever a subcommand cannot handle ends as a message and status 2.
int main(int argc, char** argv) {
  CatchOutputErrors();
  // Holds for the handlers below, which print a message and leave the status alone.
  int status = kExitError;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler must come first. The message is a fixed
    // text that needs no formatting.
    std::fputs("pomutil: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pomutil: %s\n", e.what());
  }
  // Reached after a caught exception as well, so output is finished on each path that returns from
  // Run or is handled above.
  return FinishOutput(status);
}
