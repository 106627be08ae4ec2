// export-git, read back with the real git: history, dates, messages, class tags, the groups file,
// and every version byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/library.h"
#include "tests/pomutil/pomutil_fixture.h"

namespace {

// Exports small libraries with pomutil export-git and reads the result back with git itself, so
// the expectations rest on what git sees and not on pomutil's own account. A test builds a
// library, exports it to the folder repo, then asks git about commits, trees and tags and compares
// the answers with the stored bytes. The fixture's helpers run git inside repo, so the export has
// to come before them. A derived fixture adds a second repository, whose state is compared before
// and after an export.
class PomutilExportGit : public PomutilFolder {
 protected:
  // The -C option belongs to git and not to its subcommand, so it goes in front of the caller's
  // arguments. The status is left for the caller to judge.
  Transcript Git(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-C", PathOf("repo")});
    return Tool("git", arguments);
  }
  // For commands that have to succeed. A failure is recorded with git's error text but does not
  // stop the test, since gtest's fatal assertions cannot be used in a function that returns a
  // value.
  std::string GitOut(const std::vector<std::string>& arguments) {
    Transcript run = Git(arguments);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(arguments) << run.err;
    return run.out;
  }
};

TEST_F(PomutilExportGit, OneCommitPerVersionInTheOrderAddedWithEveryVersionByteForByte) {
  std::vector<StoredVersion> stored = MakeWorkLibrary("work.lib");
  Transcript run = Pomutil({"export-git", "work.lib", "repo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "work.lib: 4 versions, 2 classes and 2 groups written to repo\n");
  EXPECT_EQ(Git({"fsck", "--strict", "--no-dangling"}).status, 0);

  // rev-list gives the newest commit first; reversed, commits[i] is the commit that added
  // stored[i]. The size check below keeps that indexing in range.
  std::vector<std::string> commits = LinesOf(GitOut({"rev-list", "--reverse", "main"}));
  ASSERT_EQ(commits.size(), stored.size());
  nlohmann::json listing = nlohmann::json::parse(Pomutil({"ls", "work.lib", "--json"}).out);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const StoredVersion& v = stored[i];
    EXPECT_EQ(GitOut({"show", commits[i] + ":" + v.member}), v.bytes) << v.member << v.number;
    // The message is a subject, a blank line and a line naming the version. It ends in a newline
    // of its own and git log adds another, hence the two at the end.
    EXPECT_EQ(GitOut({"log", "-1", "--format=%B", commits[i]}),
              "N/A\n\n" + v.member + " version " + std::to_string(v.number) + "\n\n");
    // Author date: the file's time; committer date: when the version was added.
    EXPECT_EQ(GitOut({"log", "-1", "--format=%aI", commits[i]}), "2025-06-15T12:30:00+00:00\n");
  }
  // A stamp such as 2025-06-15T12:30:00 is 19 characters long, so index 19 is the single zone
  // character after it, replaced here by the offset as git writes it.
  EXPECT_EQ(
      GitOut({"log", "-1", "--format=%cI", commits[0]}),
      std::string(listing["members"][0]["versions"][0]["added"]).replace(19, 1, "+00:00") + "\n");
  // The last commit's tree holds the newest version of every member, and the checkout shows it.
  EXPECT_EQ(GitOut({"ls-tree", "--name-only", "main"}), ".groups\nHELLO.C\nNOTES.TXT\nUTIL.C\n");
  // HELLO.C has two versions, stored[0] and stored[1], so the checkout must hold the second.
  EXPECT_EQ(Read("repo/HELLO.C"), stored[1].bytes);
  EXPECT_EQ(Read("repo/NOTES.TXT"), stored[3].bytes);
  // Empty output means that index and checkout both agree with the last commit and that nothing
  // untracked is left behind.
  EXPECT_EQ(GitOut({"status", "--porcelain"}), "");
}

TEST_F(PomutilExportGit, ClassesAreTagsOnTreesOfExactlyTheirVersions) {
  std::vector<StoredVersion> stored = MakeWorkLibrary("work.lib");
  ASSERT_EQ(Pomutil({"export-git", "work.lib", "repo"}).status, 0);
  EXPECT_EQ(GitOut({"tag", "--list"}), "BOTH\nRELEASE1\n");
  EXPECT_EQ(GitOut({"ls-tree", "-r", "--name-only", "RELEASE1"}), "HELLO.C\nUTIL.C\n");
  // RELEASE1 holds version 1 of HELLO.C although version 2 is the newest, so a tag that merely
  // pointed into main's last tree would fail here.
  EXPECT_EQ(GitOut({"show", "RELEASE1:HELLO.C"}), stored[0].bytes);
  EXPECT_EQ(GitOut({"show", "RELEASE1:UTIL.C"}), stored[2].bytes);
  EXPECT_EQ(GitOut({"log", "-1", "--format=%B", "RELEASE1"}), "First release\n\n");
  // One tree cannot hold two entries of the same name, so a class with two versions of a member
  // gets the version number appended to each.
  EXPECT_EQ(GitOut({"ls-tree", "-r", "--name-only", "BOTH"}), "HELLO.C~1\nHELLO.C~2\n");
  EXPECT_EQ(GitOut({"show", "BOTH:HELLO.C~1"}), stored[0].bytes);
  EXPECT_EQ(GitOut({"show", "BOTH:HELLO.C~2"}), stored[1].bytes);
}

TEST_F(PomutilExportGit, GroupsAreWrittenInGitsConfigurationFormat) {
  MakeWorkLibrary("work.lib");
  ASSERT_EQ(Pomutil({"export-git", "work.lib", "repo"}).status, 0);
  // The member key is repeated once per member; without --get-all git would print only the last
  // value.
  EXPECT_EQ(GitOut({"config", "--file", ".groups", "--get-all", "group.SOURCES.member"}),
            "HELLO.C\nUTIL.C\n");
  EXPECT_EQ(GitOut({"config", "--file", ".groups", "group.SOURCES.description"}), "C sources\n");
  EXPECT_EQ(GitOut({"config", "--file", ".groups", "group.DOCS.number"}), "2\n");
  EXPECT_EQ(GitOut({"config", "--file", ".groups", "--get-all", "group.DOCS.member"}),
            "NOTES.TXT\n");
  // The file stands in every commit from the first on.
  std::string first = LinesOf(GitOut({"rev-list", "--reverse", "main"}))[0];
  EXPECT_EQ(GitOut({"show", first + ":.groups"}), Read("repo/.groups"));
}

TEST_F(PomutilExportGit, RefusesAFolderThatHoldsSomethingAndAnnouncesDamage) {
  std::vector<StoredVersion> stored = MakeWorkLibrary("work.lib");
  std::filesystem::create_directory(PathOf("full"));
  Write("full/file", "x");
  Transcript full = Pomutil({"export-git", "work.lib", "full"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "pomutil: full: exists and is not an empty folder\n");

  Patch("work.lib", stored[2].offset + 119, "L");
  Transcript damaged = Pomutil({"export-git", "work.lib", "repo"});
  // Damage gives status 1, not the 2 of a refusal: the export is still carried through, with the
  // damaged bytes written as they stand.
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err,
            "pomutil: work.lib: version 1 of UTIL.C does not match its checksum: the stored data "
            "are damaged\n");
  EXPECT_EQ(GitOut({"show", "main:UTIL.C"}), "L" + stored[2].bytes.substr(1));
}

}  // namespace

namespace {

class PomutilExportGitSafety : public PomutilExportGit {
 protected:
  // A repository of the user's own, Y, with one commit: what export-git must never touch.
  std::string MakeForeignRepository() {
    EXPECT_EQ(Tool("git", {"init", "--quiet", "Y"}).status, 0);
    Write("Y/mine.txt", "my work\n");
    EXPECT_EQ(Tool("git", {"-C", "Y", "add", "mine.txt"}).status, 0);
    // The identity is passed on the command line, so the commit does not depend on the git
    // configuration of whoever runs the tests.
    EXPECT_EQ(Tool("git", {"-C", "Y", "-c", "user.name=me", "-c", "user.email=me@here", "commit",
                           "--quiet", "-m", "mine"})
                  .status,
              0);
    return ForeignState();
  }
  // The refs with their object ids show a moved or added branch or tag, the status a changed index
  // or checkout, and the file its content.
  std::string ForeignState() {
    return Tool("git", {"-C", "Y", "for-each-ref"}).out + Tool("git", {"-C", "Y", "status"}).out +
           Read("Y/mine.txt");
  }
};

TEST_F(PomutilExportGitSafety, GitVariablesOfTheCallerNeverRedirectTheExport) {
  MakeWorkLibrary("work.lib");
  std::string before = MakeForeignRepository();
  // Each variable would by itself mislead a git that inherited it: to Y's repository, checkout or
  // index, or into taking the repository for a bare one.
  environment_ = {{"GIT_DIR", PathOf("Y/.git")},
                  {"GIT_WORK_TREE", PathOf("Y")},
                  {"GIT_INDEX_FILE", PathOf("Y/.git/index")},
                  {"GIT_CONFIG_PARAMETERS", "'core.bare'='true'"}};
  Transcript run = Pomutil({"export-git", "work.lib", "repo"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ForeignState(), before);
  // Dropped before reading back, so that the variables cannot mislead the test's own git.
  environment_.clear();
  EXPECT_EQ(GitOut({"rev-list", "--count", "main"}), "4\n");
  EXPECT_EQ(Read("repo/UTIL.C").substr(0, 7), "line 1\n");
}

TEST_F(PomutilExportGitSafety, ATargetThatLooksLikeAnOptionIsAFolderName) {
  MakeWorkLibrary("work.lib");
  // The first -- ends the options, so --bare is the target. Handed on to git init as an option, it
  // would put HEAD and config straight into the current folder, which the last two checks rule
  // out.
  Transcript run = Pomutil({"export-git", "work.lib", "--", "--bare"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "work.lib: 4 versions, 2 classes and 2 groups written to --bare\n");
  EXPECT_TRUE(Exists("--bare/.git/HEAD"));
  EXPECT_FALSE(Exists("HEAD"));  // the current folder did not become a repository
  EXPECT_FALSE(Exists("config"));
}

TEST_F(PomutilExportGitSafety, ATargetThatCannotBeMadeSaysWhy) {
  MakeWorkLibrary("work.lib");
  Write("file", "x");
  Transcript run = Pomutil({"export-git", "work.lib", "file/repo"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "pomutil: file/repo: cannot be made: Not a directory\n");
  // With a PATH that leads nowhere pomutil still starts, but finds no git to run.
  environment_ = {{"PATH", PathOf("nowhere")}};
  Transcript no_git = Pomutil({"export-git", "work.lib", "repo"});
  EXPECT_EQ(no_git.status, 2);
  EXPECT_EQ(no_git.err,
            "pomutil: repo: cannot run git: No such file or directory (is git installed?)\n");
}

TEST_F(PomutilExportGit, DatesCarryTheLocalOffsetAndCountsTheirNumber) {
  time_zone_ = "America/New_York";
  ASSERT_EQ(LIBRARY::Create(PathOf("one.lib").c_str(), "One", nullptr), Result::kOk);
  AddVersion("one.lib", "a.c", "a\n");
  Transcript run = Pomutil({"export-git", "one.lib", "repo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "one.lib: 1 version, 0 classes and 0 groups written to repo\n");
  // The file time as the library shows it, in summer time.
  EXPECT_EQ(GitOut({"log", "-1", "--format=%aI"}), "2025-06-15T12:30:00-04:00\n");
  std::string committed = GitOut({"log", "-1", "--format=%cI"});
  // The committer date is the moment of the test run, so either offset is right, depending on the
  // season.
  EXPECT_TRUE(committed.ends_with("-05:00\n") || committed.ends_with("-04:00\n")) << committed;
}

TEST_F(PomutilExportGit, NamesGitGivesAMeaningAreKeptOutOfItsWay) {
  ASSERT_EQ(LIBRARY::Create(PathOf("odd.lib").c_str(), "Odd names", nullptr), Result::kOk);
  // The names differ in case and include git~1, a short name Windows can give to .git. The member
  // _.gitmodules already bears the name that .gitmodules is moved to, so it has to give way and
  // becomes _.GITMODULES_2.
  for (const char* name : {".gitmodules", ".GitIgnore", "git~1", ".mailmap", "_.gitmodules",
                           "plain.c"}) {
    // The unclosed bracket is no valid configuration, so git would complain if it took one of
    // these files for its own. The name in the second line tells which member ended up where.
    AddVersion("odd.lib", name, std::string("[not config\n") + name + "\n");
  }
  ASSERT_EQ(Pomutil({"export-git", "odd.lib", "repo"}).status, 0);
  EXPECT_EQ(Git({"fsck", "--strict", "--no-dangling"}).status, 0);
  EXPECT_EQ(GitOut({"ls-tree", "--name-only", "main"}),
            "PLAIN.C\n_.GITIGNORE\n_.GITMODULES\n_.GITMODULES_2\n_.MAILMAP\n_GIT~1\n");
  EXPECT_EQ(GitOut({"show", "main:_.GITMODULES_2"}), "[not config\n_.gitmodules\n");
}

TEST_F(PomutilExportGit, AManyMemberLibraryIsFiledInFoldersOfMemberRanges) {
  ASSERT_EQ(LIBRARY::Create(PathOf("many.lib").c_str(), "Many", nullptr), Result::kOk);
  {
    setenv("POMREL_SYNC", "off", 1);  // a thousand adds, none of them the subject
    // The inner block closes the library before pomutil opens it.
    LIBRARY library(PathOf("many.lib").c_str(), "r+b");
    for (int i = 1; i <= 1001; ++i) {
      char name[16];
      // Four digits with leading zeros make the order of the names that of the numbers, which the
      // folder ranges below count on.
      std::snprintf(name, sizeof name, "m%04d.c", i);
      Write(name, std::to_string(i) + "\n");
      std::string source = PathOf(name);
      ASSERT_EQ(library.AddFile(source.data(), 0, 0, nullptr, nullptr, 1), Result::kOk);
      std::filesystem::remove(source);
    }
    unsetenv("POMREL_SYNC");
  }
  ASSERT_EQ(Pomutil({"export-git", "many.lib", "repo"}).status, 0);
  std::vector<std::string> folders = LinesOf(GitOut({"ls-tree", "--name-only", "main"}));
  ASSERT_EQ(folders.size(), 32u);  // about the square root of 1,001, 32 members in each
  EXPECT_EQ(folders.front(), "M0001.C-M0032.C");
  // 31 full folders take 31 * 32 = 992 members, which leaves M0993.C to M1001.C, nine members, for
  // the last.
  EXPECT_EQ(folders.back(), "M0993.C-M1001.C");
  EXPECT_EQ(Read("repo/M0033.C-M0064.C/M0040.C"), "40\n");
}

}  // namespace
