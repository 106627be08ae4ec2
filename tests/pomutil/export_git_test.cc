// export-git, read back with the real git: history, dates, messages, class tags, the groups file,
// and every version byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/pomutil/pomutil_fixture.h"

namespace {

class PomutilExportGit : public PomutilFolder {
 protected:
  Transcript Git(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-C", PathOf("repo")});
    return Tool("git", arguments);
  }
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

  std::vector<std::string> commits = LinesOf(GitOut({"rev-list", "--reverse", "main"}));
  ASSERT_EQ(commits.size(), stored.size());
  nlohmann::json listing = nlohmann::json::parse(Pomutil({"ls", "work.lib", "--json"}).out);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const StoredVersion& v = stored[i];
    EXPECT_EQ(GitOut({"show", commits[i] + ":" + v.member}), v.bytes) << v.member << v.number;
    EXPECT_EQ(GitOut({"log", "-1", "--format=%B", commits[i]}),
              "N/A\n\n" + v.member + " version " + std::to_string(v.number) + "\n\n");
    // Author date: the file's time; committer date: when the version was added.
    EXPECT_EQ(GitOut({"log", "-1", "--format=%aI", commits[i]}), "2025-06-15T12:30:00+00:00\n");
  }
  EXPECT_EQ(
      GitOut({"log", "-1", "--format=%cI", commits[0]}),
      std::string(listing["members"][0]["versions"][0]["added"]).replace(19, 1, "+00:00") + "\n");
  // The last commit's tree holds the newest version of every member, and the checkout shows it.
  EXPECT_EQ(GitOut({"ls-tree", "--name-only", "main"}), ".groups\nHELLO.C\nNOTES.TXT\nUTIL.C\n");
  EXPECT_EQ(Read("repo/HELLO.C"), stored[1].bytes);
  EXPECT_EQ(Read("repo/NOTES.TXT"), stored[3].bytes);
  EXPECT_EQ(GitOut({"status", "--porcelain"}), "");
}

TEST_F(PomutilExportGit, ClassesAreTagsOnTreesOfExactlyTheirVersions) {
  std::vector<StoredVersion> stored = MakeWorkLibrary("work.lib");
  ASSERT_EQ(Pomutil({"export-git", "work.lib", "repo"}).status, 0);
  EXPECT_EQ(GitOut({"tag", "--list"}), "BOTH\nRELEASE1\n");
  EXPECT_EQ(GitOut({"ls-tree", "-r", "--name-only", "RELEASE1"}), "HELLO.C\nUTIL.C\n");
  EXPECT_EQ(GitOut({"show", "RELEASE1:HELLO.C"}), stored[0].bytes);
  EXPECT_EQ(GitOut({"show", "RELEASE1:UTIL.C"}), stored[2].bytes);
  EXPECT_EQ(GitOut({"log", "-1", "--format=%B", "RELEASE1"}), "First release\n\n");
  EXPECT_EQ(GitOut({"ls-tree", "-r", "--name-only", "BOTH"}), "HELLO.C~1\nHELLO.C~2\n");
  EXPECT_EQ(GitOut({"show", "BOTH:HELLO.C~1"}), stored[0].bytes);
  EXPECT_EQ(GitOut({"show", "BOTH:HELLO.C~2"}), stored[1].bytes);
}

TEST_F(PomutilExportGit, GroupsAreWrittenInGitsConfigurationFormat) {
  MakeWorkLibrary("work.lib");
  ASSERT_EQ(Pomutil({"export-git", "work.lib", "repo"}).status, 0);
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
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err,
            "pomutil: work.lib: version 1 of UTIL.C does not match its checksum: the stored data "
            "are damaged\n");
  EXPECT_EQ(GitOut({"show", "main:UTIL.C"}), "L" + stored[2].bytes.substr(1));
}

}  // namespace
