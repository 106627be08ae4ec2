/*
 * Writes a library's history as a stream of git fast-import commands and feeds it to a git child
 * process, which builds the repository. ExportGitCommand checks the target, runs git init, lets
 * Exporter fill the child's standard input and then has git check out main. Exporter sends a blob
 * and a commit for each version first and the class tags last, because a tag's tree refers to
 * blobs by the marks noted in the version pass. Member paths are settled before anything is
 * written, so that main and the tags agree on them. A damaged version does not stop the export but
 * changes the exit status.
 */
#include "pomutil/git_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "platform/dos/file_stamp.h"
#include "pomutil/external_program.h"
#include "pomutil/listing.h"
#include "pomutil/progress.h"
#include "pomutil/versions.h"

namespace {

constexpr char kIdentity[] = "pomutil <pomutil@localhost>";

// A name that Git reads a meaning into, as a file at the top of a tree: its own folder and the
// files it reads as attributes, ignore rules, submodules or mail map, in any letter case, with
// the trailing dots and blanks and the short names that other file systems give them.
bool GitReserved(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(), ::tolower);
  while (!folded.empty() && (folded.back() == '.' || folded.back() == ' ')) folded.pop_back();
  // Matches stem, "~" and at least one digit: "git~1" has 5 characters, more than 3 + 1, and
  // digits alone after the "~". "git~" is too short to match and "git~1a" fails on the letter.
  auto short_name = [&folded](const char* stem) {
    std::size_t n = std::strlen(stem);
    return folded.size() > n + 1 && folded.compare(0, n, stem) == 0 && folded[n] == '~' &&
           folded.find_first_not_of("0123456789", n + 1) == std::string::npos;
  };
  // A name of dots and blanks alone has been stripped to nothing by now and counts as reserved.
  // The ".git" test looks at the start of the name, so ".github" gets the "_" as well.
  return folded.empty() || folded == "." || folded == ".." || folded.rfind(".git", 0) == 0 ||
         folded == ".mailmap" || short_name("git") || short_name("gitmod");
}

// A member name as a file name in a tree: a "/" becomes "_", and a name Git reserves is given a
// leading "_".
std::string TreeName(const std::string& member) {
  std::string name = member;
  std::replace(name.begin(), name.end(), '/', '_');
  return GitReserved(name) ? "_" + name : name;
}

// Above this many members, the members go into folders (see git_export.h).
constexpr std::size_t kFlatMembers = 1000;

// Each member's path in the exported trees, unique among them.
std::map<std::string, std::string> TreePaths(const Listing& listing) {
  // Names come from the versions too, because ListLibrary keeps a version whose member has no
  // module entry, and ExportVersion needs a path for it. Sorting must come first: std::unique
  // drops neighbouring repeats only.
  std::vector<std::string> names;
  for (const MemberInfo& member : listing.members) names.push_back(member.name);
  for (const VersionInfo& version : listing.versions) names.push_back(version.member);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::size_t per_folder = names.size();
  if (names.size() > kFlatMembers) {
    // Both steps round up. For 1,001 names the root is 31.6, so 32 folders are planned, and (1001
    // + 31) / 32 gives 32 names to a folder, with 9 left for the last one.
    auto folders = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(names.size()))));
    per_folder = (names.size() + folders - 1) / folders;
  }
  std::map<std::string, std::string> paths;
  std::set<std::string> taken;
  // With no names per_folder is 0, but the loop then does not run at all, so the zero step cannot
  // make it endless.
  for (std::size_t first = 0; first < names.size(); first += per_folder) {
    std::size_t last = std::min(first + per_folder, names.size()) - 1;
    std::string folder = per_folder == names.size()
                             ? ""
                             : TreeName(names[first]) + "-" + TreeName(names[last]) + "/";
    for (std::size_t i = first; i <= last; ++i) {
      std::string path = folder + TreeName(names[i]);
      std::string unique = path;
      // Different members can map to one path: "A/B" and "A_B" both give "A_B". "A/B" sorts first
      // and keeps it, and the other becomes "A_B_2". Going in sorted order gives the same listing
      // the same paths each time.
      for (int n = 2; !taken.insert(unique).second; ++n) unique = path + "_" + std::to_string(n);
      paths[names[i]] = unique;
    }
  }
  return paths;
}

bool AllowedInTag(unsigned char c) {
  return c > 0x20 && c != 0x7f &&
         std::string("~^:?*[\\").find(static_cast<char>(c)) == std::string::npos;
}

// A class name as a tag name that `git check-ref-format` accepts, unique among those given.
std::string TagName(const std::string& name, std::set<std::string>* taken) {
  std::string tag;
  for (unsigned char c : name) {
    // Git refuses ".." and "@{" in a ref name. The test looks at what has been written so far, not
    // at the source name, so "a..b" becomes "a._b". A "/" is replaced too, so that no tag "a/b"
    // can clash with a tag "a".
    bool repeat =
        !tag.empty() && ((c == '.' && tag.back() == '.') || (c == '{' && tag.back() == '@'));
    tag += AllowedInTag(c) && !repeat && c != '/' ? static_cast<char>(c) : '_';
  }
  // This must come before the back() below: an empty name becomes "_" here, so there is a last
  // character to look at.
  if (tag.empty() || tag[0] == '.' || tag[0] == '-') tag = "_" + tag;
  if (tag.back() == '.') tag.back() = '_';
  if (tag == "@" || (tag.size() >= 5 && tag.compare(tag.size() - 5, 5, ".lock") == 0)) tag += "_";
  // Two classes on one ref would stack the second commit on the first instead of giving each its
  // own tag. The suffix ends in a digit, so it cannot bring back a forbidden ending.
  std::string unique = tag;
  for (int n = 2; !taken->insert(unique).second; ++n) unique = tag + "-" + std::to_string(n);
  return unique;
}

// A time as fast-import's raw date: seconds, then the local time zone's offset at that time, so that
// Git shows the wall-clock time the library shows.
std::string GitDate(long when) {
  // Times before 1970 are raised to 0 before the zone is looked up, so that the offset belongs to
  // the time written.
  std::time_t at = std::max(when, 0L);
  std::tm local{};
  localtime_r(&at, &local);
  // Minutes east of UTC. The sign is written apart from the digits so that it survives offsets
  // under an hour: -1800 seconds gives -30 and "-0030", and 19800 gives 330 and "+0530".
  long offset = local.tm_gmtoff / 60;
  char text[48];
  std::snprintf(text, sizeof text, "%ld %c%02ld%02ld", static_cast<long>(at), offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
}

// A quoted value of Git's configuration format.
std::string ConfigQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string GroupsFile(const std::string& path, const Listing& listing) {
  std::string out = "# Groups of the library " + path + ", as written by pomutil export-git.\n";
  for (const SetInfo& group : listing.groups) {
    out += "[group " + ConfigQuoted(group.name) + "]\n";
    out += "\tnumber = " + std::to_string(group.number) + "\n";
    out += "\tdescription = " + ConfigQuoted(group.description) + "\n";
    for (const std::string& member : group.members)
      out += "\tmember = " + ConfigQuoted(member) + "\n";
  }
  return out;
}

// Serves one stream: marks and the first-commit flag are not reset. It keeps references to the
// library, path and listing, which must outlive it, and the entries the versions point to are read
// from the library while it runs.
class Exporter {
 public:
  Exporter(LIBRARY& library, const std::string& path, const Listing& listing, std::FILE* out)
      : library_(library),
        path_(path),
        listing_(listing),
        out_(out),
        tree_paths_(TreePaths(listing)) {}

  bool Run() {
    if (!listing_.groups.empty()) groups_blob_ = Blob(GroupsFile(path_, listing_));
    std::int64_t bytes = 0;
    for (const VersionInfo& version : listing_.versions) bytes += version.length;
    Progress progress("versions", static_cast<std::int64_t>(listing_.versions.size()), bytes);
    for (const VersionInfo& version : listing_.versions) {
      if (!ExportVersion(version)) return false;
      progress.Advance(1, version.length);
    }
    std::set<std::string> tags;
    for (const SetInfo& set : listing_.classes) ExportClass(set, TagName(set.name, &tags));
    std::fputs("done\n", out_);
    return std::ferror(out_) == 0;
  }

  bool damaged() const { return damaged_; }

 private:
  // Returns the mark later commands name the blob by. Marks start at 1, which leaves 0 free to
  // mean "no groups file". The length goes ahead of the data, so any bytes may follow unescaped,
  // and the line feed after them is not part of the blob.
  int Blob(const std::string& data) {
    int mark = ++marks_;
    std::fprintf(out_, "blob\nmark :%d\ndata %zu\n", mark, data.size());
    std::fwrite(data.data(), 1, data.size(), out_);
    std::fputc('\n', out_);
    return mark;
  }

  // Writes the head of a commit; the caller adds the file lines and the closing empty line. No
  // parent is named, so fast-import builds on what this stream last put on the ref: commits on
  // main form a chain, while a new tag ref starts without a parent.
  void Commit(const std::string& ref, long author_time, long commit_time,
              const std::string& message) {
    std::fprintf(out_, "commit %s\nauthor %s %s\ncommitter %s %s\ndata %zu\n%s\n", ref.c_str(),
                 kIdentity, GitDate(author_time).c_str(), kIdentity, GitDate(commit_time).c_str(),
                 message.size(), message.c_str());
  }

  void File(int blob, const std::string& path) {
    std::fprintf(out_, "M 100644 :%d %s\n", blob, CQuoted(path).c_str());
  }

  bool ExportVersion(const VersionInfo& version) {
    std::string data;
    // A damaged version is exported as it reads; the damage is reported and the status tells.
    if (!ReadVersionBytes(library_, path_, *version.entry, &data)) damaged_ = true;
    int blob = Blob(data);
    blobs_[{version.member, version.number}] = blob;
    // A stamp that holds no valid time leaves this empty, and the author date then falls back to
    // the added time.
    std::optional<std::time_t> file_time =
        dos::UnpackDosStamp({version.file_time, version.file_date});
    std::string title = version.member + " version " + std::to_string(version.number);
    std::string message =
        version.description.empty() ? title + "\n" : version.description + "\n\n" + title + "\n";
    Commit("refs/heads/main", file_time ? static_cast<long>(*file_time) : version.added_time,
           version.added_time, message);
    // Once is enough: a commit on main starts from the tree of the one before it, so the file
    // carries over, as do members this version does not touch.
    if (groups_blob_ != 0 && first_commit_) File(groups_blob_, ".groups");
    first_commit_ = false;
    File(blob, tree_paths_[version.member]);
    std::fputc('\n', out_);
    // Checked after each version so that the export stops soon after git has gone away, rather
    // than reading the rest of the library for nothing.
    return std::ferror(out_) == 0;
  }

  void ExportClass(const SetInfo& set, const std::string& tag) {
    std::map<std::string, int> versions_of;
    // A class commit is dated by the latest added time among the class's versions. A class without
    // versions keeps 0 and is dated to the start of 1970.
    long newest = 0;
    // Counted ahead of the file lines, so that the first of several versions already gets its
    // suffix: FOO at versions 3 and 5 is stored as FOO~3 and FOO~5, but as plain FOO when it
    // appears once.
    for (const auto& [member, number] : set.versions) ++versions_of[member];
    for (const VersionInfo& version : listing_.versions) {
      if (std::find(version.classes.begin(), version.classes.end(), set.name) !=
          version.classes.end()) {
        newest = std::max<long>(newest, version.added_time);
      }
    }
    std::string message =
        set.description.empty() ? "class " + set.name + "\n" : set.description + "\n";
    Commit("refs/tags/" + tag, newest, newest, message);
    std::fputs("deleteall\n", out_);
    for (const auto& [member, number] : set.versions) {
      std::string path = tree_paths_[member];
      if (versions_of[member] > 1) path += "~" + std::to_string(number);
      // The mark is there because ListLibrary fills a class from the same versions Run has already
      // exported. Naming it again shares the blob instead of sending the bytes twice.
      File(blobs_[{member, number}], path);
    }
    std::fputc('\n', out_);
  }

  LIBRARY& library_;
  const std::string& path_;
  const Listing& listing_;
  std::FILE* out_;
  int marks_ = 0;
  int groups_blob_ = 0;
  bool first_commit_ = true;
  bool damaged_ = false;
  std::map<std::pair<std::string, s32>, int> blobs_;
  std::map<std::string, std::string> tree_paths_;
};

bool UsableTarget(const std::string& directory) {
  // Requiring an empty folder matters because the forced checkout at the end would overwrite files
  // of the same name. A path whose status cannot be read passes here and is left for the folder's
  // creation to report.
  std::error_code error;
  if (!std::filesystem::exists(directory, error)) return true;
  return std::filesystem::is_directory(directory, error) &&
         std::filesystem::is_empty(directory, error);
}

// Runs git on the repository in folder (an absolute path), named explicitly so that nothing else
// can be taken for it. A message naming directory when it fails.
bool Git(const std::string& directory, const std::string& folder, std::vector<std::string> command,
         const std::function<bool(std::FILE*)>& feed = nullptr) {
  std::vector<std::string> argv = {"git", "--git-dir=" + folder + "/.git", "--work-tree=" + folder};
  argv.insert(argv.end(), command.begin(), command.end());
  std::string why;
  int status = RunExternal(argv, feed, &why);
  if (status == 0) return true;
  // RunExternal fills why only when it returns -1, so a plain failure status needs its own text.
  if (status > 0) why = "git " + command[0] + " failed (exit status " + std::to_string(status) + ")";
  Complain(directory, why);
  return false;
}

}  // namespace

int ExportGitCommand(const std::string& path, const std::string& directory,
                     const PasswordOption& password) {
  std::unique_ptr<LIBRARY> library = OpenLibrary(path, password);
  if (library == nullptr) return kExitError;
  if (!UsableTarget(directory)) {
    Complain(directory, "exists and is not an empty folder");
    return kExitError;
  }
  // An absolute path can never be read as an option, whatever the name.
  std::error_code error;
  std::string folder = std::filesystem::absolute(directory, error).lexically_normal().string();
  // Normalizing "out/" or "out/." leaves a slash at the end, which is taken off here; the size
  // test spares the root folder.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!std::filesystem::exists(folder, error) && !std::filesystem::create_directory(folder, error)) {
    Complain(directory, "cannot be made: " + error.message());
    return kExitError;
  }
  Listing listing = ListLibrary(*library);
  std::string why;
  // Run without the Git helper, which names a repository that does not exist yet. The branch name
  // must match the ref ExportVersion commits to and the one checked out below.
  int initialised = RunExternal({"git", "init", "--quiet", "--initial-branch=main", "--", folder},
                               nullptr, &why);
  if (initialised != 0) {
    Complain(directory, initialised < 0 ? why + " (is git installed?)" : "git init failed");
    return kExitError;
  }
  bool damaged = false;
  // The raw date format is the one GitDate writes. The damage flag is copied out because the
  // exporter ends with the callback, as its stream does.
  bool imported = Git(directory, folder, {"fast-import", "--quiet", "--date-format=raw"},
                      [&](std::FILE* in) {
                        Exporter feeding(*library, path, listing, in);
                        bool ok = feeding.Run();
                        damaged = feeding.damaged();
                        return ok;
                      });
  if (!imported) return kExitError;
  // fast-import fills the repository but not the folder, so the files appear with this step.
  // Without versions main has no commit, and a checkout would fail.
  if (!listing.versions.empty() &&
      !Git(directory, folder, {"checkout", "--quiet", "--force", "main"})) {
    return kExitError;
  }
  std::printf("%s: %s, %s and %s written to %s\n", path.c_str(),
              Plural(static_cast<std::int64_t>(listing.versions.size()), "version", "versions").c_str(),
              Plural(static_cast<std::int64_t>(listing.classes.size()), "class", "classes").c_str(),
              Plural(static_cast<std::int64_t>(listing.groups.size()), "group", "groups").c_str(), directory.c_str());
  return damaged ? kExitProblem : kExitOk;
}
