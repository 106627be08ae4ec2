#include "pomutil/git_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "platform/dos/file_stamp.h"
#include "pomutil/external_program.h"
#include "pomutil/listing.h"
#include "pomutil/versions.h"

namespace {

constexpr char kIdentity[] = "pomutil <pomutil@localhost>";

// A path as fast-import reads it: C-style quoted, so that no byte of a name can end the line.
std::string QuotedPath(const std::string& path) {
  std::string out = "\"";
  for (unsigned char c : path) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A member name as a file name at the top of a tree.
std::string TreePath(const std::string& member) {
  std::string path = member;
  std::replace(path.begin(), path.end(), '/', '_');
  std::string folded = path;
  std::transform(folded.begin(), folded.end(), folded.begin(), ::tolower);
  if (path == "." || path == ".." || folded == ".git") path = "_" + path;
  return path;
}

bool AllowedInTag(unsigned char c) {
  return c > 0x20 && c != 0x7f &&
         std::string("~^:?*[\\").find(static_cast<char>(c)) == std::string::npos;
}

// A class name as a tag name that `git check-ref-format` accepts, unique among those given.
std::string TagName(const std::string& name, std::set<std::string>* taken) {
  std::string tag;
  for (unsigned char c : name) {
    bool repeat =
        !tag.empty() && ((c == '.' && tag.back() == '.') || (c == '{' && tag.back() == '@'));
    tag += AllowedInTag(c) && !repeat && c != '/' ? static_cast<char>(c) : '_';
  }
  if (tag.empty() || tag[0] == '.' || tag[0] == '-') tag = "_" + tag;
  if (tag.back() == '.') tag.back() = '_';
  if (tag == "@" || (tag.size() >= 5 && tag.compare(tag.size() - 5, 5, ".lock") == 0)) tag += "_";
  std::string unique = tag;
  for (int n = 2; !taken->insert(unique).second; ++n) unique = tag + "-" + std::to_string(n);
  return unique;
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

class Exporter {
 public:
  Exporter(LIBRARY& library, const std::string& path, const Listing& listing, std::FILE* out)
      : library_(library), path_(path), listing_(listing), out_(out) {}

  bool Run() {
    if (!listing_.groups.empty()) groups_blob_ = Blob(GroupsFile(path_, listing_));
    for (const VersionInfo& version : listing_.versions) {
      if (!ExportVersion(version)) return false;
    }
    std::set<std::string> tags;
    for (const SetInfo& set : listing_.classes) ExportClass(set, TagName(set.name, &tags));
    std::fputs("done\n", out_);
    return std::ferror(out_) == 0;
  }

  bool damaged() const { return damaged_; }

 private:
  int Blob(const std::string& data) {
    int mark = ++marks_;
    std::fprintf(out_, "blob\nmark :%d\ndata %zu\n", mark, data.size());
    std::fwrite(data.data(), 1, data.size(), out_);
    std::fputc('\n', out_);
    return mark;
  }

  void Commit(const std::string& ref, long author_time, long commit_time,
              const std::string& message) {
    std::fprintf(out_, "commit %s\nauthor %s %ld +0000\ncommitter %s %ld +0000\ndata %zu\n%s\n",
                 ref.c_str(), kIdentity, std::max(author_time, 0L), kIdentity,
                 std::max(commit_time, 0L), message.size(), message.c_str());
  }

  void File(int blob, const std::string& path) {
    std::fprintf(out_, "M 100644 :%d %s\n", blob, QuotedPath(path).c_str());
  }

  bool ExportVersion(const VersionInfo& version) {
    std::string data;
    // A damaged version is exported as it reads; the damage is reported and the status tells.
    if (!ReadVersionBytes(library_, path_, *version.entry, &data)) damaged_ = true;
    int blob = Blob(data);
    blobs_[{version.member, version.number}] = blob;
    std::optional<std::time_t> file_time =
        dos::UnpackDosStamp({version.file_time, version.file_date});
    std::string title = version.member + " version " + std::to_string(version.number);
    std::string message =
        version.description.empty() ? title + "\n" : version.description + "\n\n" + title + "\n";
    Commit("refs/heads/main", file_time ? static_cast<long>(*file_time) : version.added_time,
           version.added_time, message);
    if (groups_blob_ != 0 && first_commit_) File(groups_blob_, ".groups");
    first_commit_ = false;
    File(blob, TreePath(version.member));
    std::fputc('\n', out_);
    return std::ferror(out_) == 0;
  }

  void ExportClass(const SetInfo& set, const std::string& tag) {
    std::map<std::string, int> versions_of;
    long newest = 0;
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
      std::string path = TreePath(member);
      if (versions_of[member] > 1) path += "~" + std::to_string(number);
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
};

bool UsableTarget(const std::string& directory) {
  std::error_code error;
  if (!std::filesystem::exists(directory, error)) return true;
  return std::filesystem::is_directory(directory, error) &&
         std::filesystem::is_empty(directory, error);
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
  Listing listing = ListLibrary(*library);
  if (RunExternal({"git", "init", "--quiet", "--initial-branch=main", directory}) != 0) {
    Complain(directory, "git init failed (is git installed?)");
    return kExitError;
  }
  bool damaged = false;
  int imported = RunExternal(
      {"git", "-C", directory, "fast-import", "--quiet", "--date-format=raw"}, [&](std::FILE* in) {
        Exporter feeding(*library, path, listing, in);
        bool ok = feeding.Run();
        damaged = feeding.damaged();
        return ok;
      });
  if (imported != 0) {
    Complain(directory, "git fast-import failed");
    return kExitError;
  }
  if (!listing.versions.empty() &&
      RunExternal({"git", "-C", directory, "checkout", "--quiet", "--force", "main"}) != 0) {
    Complain(directory, "git checkout failed");
    return kExitError;
  }
  std::printf("%s: %zu versions, %zu classes and %zu groups written to %s\n", path.c_str(),
              listing.versions.size(), listing.classes.size(), listing.groups.size(),
              directory.c_str());
  return damaged ? kExitProblem : kExitOk;
}
