// progman as a real process: what it prints for each transaction and the menu files it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/dde/dde_test_client.h"
#include "tests/platform/dde/progman_process.h"
#include "tests/platform/dde/sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

class ProgmanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(progman_.serving());
    program_folder_ = fs::canonical(sandbox_.root()) / "apps" / "pomrel";
    Sandbox::MakeProgram(program_folder_ / "pomwin");
  }

  // Sends text in a conversation of its own; returns the result word and what progman printed.
  DWORD Send(const std::string& text, std::vector<std::string>* printed, std::size_t lines) {
    HCONV conversation = client_.Connect();
    EXPECT_NE(conversation, 0u);
    DWORD result = client_.Execute(conversation, text);
    DdeDisconnect(conversation);
    std::vector<std::string> all = progman_.Lines(seen_ + lines);
    printed->assign(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return result;
  }

  std::string Folder() const { return program_folder_.string(); }
  fs::path GroupFile(const std::string& group) const {
    return sandbox_.data() / "desktop-directories" / ("progman-" + group + ".directory");
  }
  fs::path MenuFile(const std::string& group) const {
    return sandbox_.config() / "menus" / "applications-merged" / ("progman-" + group + ".menu");
  }
  fs::path ItemFile(const std::string& group, const std::string& item) const {
    return sandbox_.data() / "applications" / "progman" / group / (item + ".desktop");
  }
  static std::string ItemEntry(const std::string& exec, const std::string& path) {
    return "[Desktop Entry]\nType=Application\nName=Pomrel v1.2\nExec=" + exec + "\nPath=" + path +
           "\nTerminal=false\n";
  }

  Sandbox sandbox_;
  ProgmanProcess progman_;
  DdeTestClient client_;
  fs::path program_folder_;
  std::size_t seen_ = 0;
};

TEST_F(ProgmanTest, CreatesTheGroupAndAnItemThatStartsTheProgram) {
  std::string text = "[CreateGroup(Pomrel v1.2)][AddItem(" + Folder() + "\\Pomwin,Pomrel v1.2)]";
  std::vector<std::string> printed;
  EXPECT_EQ(Send(text, &printed, 3), DDE_FACK);
  EXPECT_EQ(printed,
            (std::vector<std::string>{
                "received " + std::to_string(text.size() + 1) +
                    " bytes with the terminating zero: [CreateGroup(Pomrel v1.2)][AddItem(" +
                    Folder() + "\\\\Pomwin,Pomrel v1.2)]",
                "carried out: [CreateGroup(Pomrel v1.2)]",
                "carried out: [AddItem(" + Folder() + "\\\\Pomwin,Pomrel v1.2)]"}));
  EXPECT_EQ(ReadFile(GroupFile("Pomrel v1.2")),
            "[Desktop Entry]\nType=Directory\nName=Pomrel v1.2\n");
  EXPECT_EQ(ReadFile(ItemFile("Pomrel v1.2", "Pomrel v1.2")),
            ItemEntry("\"" + Folder() + "/pomwin\"", Folder()));
  EXPECT_EQ(ReadFile(MenuFile("Pomrel v1.2")),
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
            "<Menu>\n"
            "  <Name>Applications</Name>\n"
            "  <Menu>\n"
            "    <Name>Pomrel v1.2</Name>\n"
            "    <Directory>progman-Pomrel v1.2.directory</Directory>\n"
            "    <Include>\n"
            "      <Filename>progman-Pomrel v1.2-Pomrel v1.2.desktop</Filename>\n"
            "    </Include>\n"
            "  </Menu>\n"
            "</Menu>\n");
}

TEST_F(ProgmanTest, UnderstandsEveryWayOfNamingTheProgram) {
  Sandbox::MakeProgram(program_folder_ / "POMWIN.sh");  // a near miss that must not be chosen
  for (const std::string& command_line : {
           Folder() + "\\Pomwin",             // as setup writes it
           Folder() + "\\\\Pomwin",           // a directory typed with a trailing backslash
           Folder() + "/POMWIN",              // forward slashes, other case
           "\"" + Folder() + "\\pomwin\"",    // quoted
           Folder() + "\\..\\pomrel\\Pomwin"  // through a parent folder
       }) {
    SCOPED_TRACE(command_line);
    fs::remove_all(sandbox_.data());
    std::vector<std::string> printed;
    EXPECT_EQ(
        Send("[CreateGroup(Pomrel v1.2)][AddItem(" + command_line + ",Pomrel v1.2)]", &printed, 3),
        DDE_FACK);
    EXPECT_EQ(ReadFile(ItemFile("Pomrel v1.2", "Pomrel v1.2")),
              ItemEntry("\"" + Folder() + "/pomwin\"", Folder()));
  }
}

TEST_F(ProgmanTest, QuotesTheProgramAsDesktopEntriesRequire) {
  fs::path folder = fs::canonical(sandbox_.root()) / "it's \"my\" $HOME `100` apps (x86)";
  Sandbox::MakeProgram(folder / "Pomwin");
  std::vector<std::string> printed;
  EXPECT_EQ(Send("[CreateGroup(Pomrel v1.2)][AddItem(" + folder.string() + "\\Pomwin,Pomrel v1.2)]",
                 &printed, 3),
            DDE_FACK);
  std::string root = fs::canonical(sandbox_.root()).string();
  EXPECT_EQ(
      ReadFile(ItemFile("Pomrel v1.2", "Pomrel v1.2")),
      ItemEntry("\"" + root + "/it's \\\\\"my\\\\\" \\\\$HOME \\\\`100\\\\` apps (x86)/Pomwin\"",
                folder.string()));
}

TEST_F(ProgmanTest, RefusesWhatItCannotOrMustNotCarryOut) {
  Sandbox::MakeProgram(program_folder_ / "readme.txt");
  const std::string percent_folder = fs::canonical(sandbox_.root()).string() + "/100% pomrel";
  Sandbox::MakeProgram(percent_folder + "/Pomwin");
  fs::permissions(program_folder_ / "readme.txt", fs::perms::owner_read | fs::perms::owner_write);
  std::string outside = (sandbox_.root() / "pwned").string();
  struct Case {
    std::string text;
    std::vector<std::string> expected;  // the lines after the one that tells what was received
  };
  const std::string add = "[CreateGroup(G)][AddItem(";
  const std::vector<Case> cases = {
      {"CreateGroup(G)", {"refused: cannot read the commands (a command must start with '[')"}},
      {"[CreateGroup(G)", {"refused: cannot read the commands (a command must end with \")]\")"}},
      {"[CreateGroup(G)]x", {"refused: cannot read the commands (a command must end with \")]\")"}},
      {"[CreateGroup(a/b)]", {"refused: [CreateGroup(a/b)]: not a usable group name: a/b"}},
      {"[CreateGroup(..)]", {"refused: [CreateGroup(..)]: not a usable group name: .."}},
      {"[CreateGroup()]", {"refused: [CreateGroup()]: not a usable group name: "}},
      {"[CreateGroup(a\tb)]",
       {"refused: [CreateGroup(a\\x09b)]: not a usable group name: a\\x09b"}},
      {"[CreateGroup(a\xC2\x85z)]",  // a C1 control
       {"refused: [CreateGroup(a\\xC2\\x85z)]: not a usable group name: a\\xC2\\x85z"}},
      {"[CreateGroup(a\xEF\xBF\xBEz)]",  // U+FFFE, which XML does not allow
       {"refused: [CreateGroup(a\\xEF\\xBF\\xBEz)]: not a usable group name: "
        "a\\xEF\\xBF\\xBEz"}},
      {"[CreateGroup(a\xEF\xBF\xBFz)]",  // U+FFFF
       {"refused: [CreateGroup(a\\xEF\\xBF\\xBFz)]: not a usable group name: "
        "a\\xEF\\xBF\\xBFz"}},
      {"[CreateGroup(\xC3\xA9\xFF\xE9z)]",  // é, then bytes that are not UTF-8
       {"refused: [CreateGroup(\xC3\xA9\\xFF\\xE9z)]: not a usable group name: "
        "\xC3\xA9\\xFF\\xE9z"}},
      {"[CreateGroup(a\xE2\x80\xAEz)]",  // U+202E, which shows what follows it reversed
       {"refused: [CreateGroup(a\\xE2\\x80\\xAEz)]: not a usable group name: a\\xE2\\x80\\xAEz"}},
      {"[CreateGroup(a\xE2\x81\xA6z)]",  // U+2066, an isolate
       {"refused: [CreateGroup(a\\xE2\\x81\\xA6z)]: not a usable group name: a\\xE2\\x81\\xA6z"}},
      {add + "/no\\x0Asuch,lit)]",  // a backslash, then text that reads like an escape
       {"carried out: [CreateGroup(G)]", "refused: [AddItem(/no\\\\x0Asuch,lit)]: no folder /no"}},
      {add + "/no\nsuch,lit)]",  // a real line feed
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(/no\\x0Asuch,lit)]: no program no\\x0Asuch in /"}},
      {"[ShowGroup(G,1)]", {"refused: [ShowGroup(G,1)]: unknown command"}},
      {"[AddItem(" + Folder() + "\\Pomwin,Pomwin)]",
       {"refused: [AddItem(" + Folder() +
        "\\\\Pomwin,Pomwin)]: no group has been created in this "
        "conversation"}},
      {add + Folder() + "\\Pomwin,../escape)]",
       {"carried out: [CreateGroup(G)]", "refused: [AddItem(" + Folder() +
                                             "\\\\Pomwin,../escape)]: not a usable item name: "
                                             "../escape"}},
      {add + Folder() + "\\Missing,Item)]",
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(" + Folder() + "\\\\Missing,Item)]: no program Missing in " + Folder()}},
      {add + Folder() + "\\readme.txt,Item)]",
       {"carried out: [CreateGroup(G)]", "refused: [AddItem(" + Folder() +
                                             "\\\\readme.txt,Item)]: no program readme.txt in " +
                                             Folder()}},
      {add + percent_folder + "\\Pomwin,Item)]",
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(" + percent_folder +
            "\\\\Pomwin,Item)]: desktops cannot start a program whose path holds '%': " +
            percent_folder + "/Pomwin"}},
      {add + "D:\\APPS\\POMREL\\Pomwin,Item)]",
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(D:\\\\APPS\\\\POMREL\\\\Pomwin,Item)]: the command line is not an "
        "absolute "
        "path: D:\\\\APPS\\\\POMREL\\\\Pomwin"}},
      {add + "/bin/sh -c 'touch " + outside + "',Item)]",
       {"carried out: [CreateGroup(G)]", "refused: [AddItem(/bin/sh -c 'touch " + outside +
                                             "',Item)]: no folder /bin/sh -c "
                                             "'touch " +
                                             outside.substr(0, outside.rfind('/'))}},
      {add + "$(touch " + outside + "),Item)]",
       {"carried out: [CreateGroup(G)]", "refused: [AddItem($(touch " + outside +
                                             "),Item)]: the command line is not an absolute "
                                             "path: $(touch " +
                                             outside + ")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> printed;
    EXPECT_EQ(Send(c.text, &printed, 1 + c.expected.size()), DDE_FNOTPROCESSED);
    ASSERT_FALSE(printed.empty());
    EXPECT_TRUE(printed.front().starts_with("received ")) << printed.front();
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()), c.expected);
  }
  EXPECT_FALSE(fs::exists(sandbox_.root() / "pwned"));
  EXPECT_FALSE(fs::exists(sandbox_.data() / "applications"))
      << "no item was written, inside the menu folders or beside them";
  EXPECT_FALSE(fs::exists(sandbox_.data() / "desktop-directories" / "progman-a"));
}

TEST_F(ProgmanTest, EveryPairOfGroupAndItemHasADesktopFileIdOfItsOwn) {
  struct Pair {
    std::string group, item;
    fs::path file;   // below applications/progman
    std::string id;  // as the group's menu lists it
  };
  const std::vector<Pair> pairs = {
      {"a-b", "c", "a_2Db/c.desktop", "progman-a_2Db-c.desktop"},
      {"a", "b-c", "a/b_2Dc.desktop", "progman-a-b_2Dc.desktop"},
      {"a_2Db", "c", "a_5F2Db/c.desktop", "progman-a_5F2Db-c.desktop"},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.group + " / " + pair.item);
    std::vector<std::string> printed;
    EXPECT_EQ(Send("[CreateGroup(" + pair.group + ")][AddItem(" + Folder() + "\\Pomwin," +
                       pair.item + ")]",
                   &printed, 3),
              DDE_FACK);
    std::string entry = ReadFile(sandbox_.data() / "applications" / "progman" / pair.file);
    EXPECT_NE(entry.find("\nName=" + pair.item + "\n"), std::string::npos) << entry;
    EXPECT_NE(ReadFile(MenuFile(pair.group)).find("<Filename>" + pair.id + "</Filename>"),
              std::string::npos);
  }
}

TEST_F(ProgmanTest, LeadingBlanksOfANameSurviveInItsEntries) {
  std::vector<std::string> printed;
  EXPECT_EQ(
      Send("[CreateGroup(  lead)][AddItem(" + Folder() + "\\Pomwin,  spaced  )]", &printed, 3),
      DDE_FACK);
  EXPECT_EQ(ReadFile(GroupFile("  lead")), "[Desktop Entry]\nType=Directory\nName=\\s\\slead\n");
  std::string item = ReadFile(ItemFile("  lead", "  spaced  "));
  EXPECT_NE(item.find("\nName=\\s\\sspaced  \n"), std::string::npos) << item;
}

// Menu folders that others may write in, as on a shared machine where they were left open by
// mistake, and links that another user (nobody) planted in them: progman refuses such a folder
// with its reason, follows no link, and leaves the user's own files as they were.
TEST_F(ProgmanTest, WritesOnlyItsOwnFilesWhateverAnotherUserPlants) {
  if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
  const fs::path root = sandbox_.root();
  fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);  // nobody may pass
  const fs::path bashrc = sandbox_.home() / ".bashrc";
  const fs::path autostart = sandbox_.home() / ".config" / "autostart";
  const std::string bashrc_lines = "export PATH=$HOME/bin:$PATH\nalias ll='ls -l'\n";
  auto as_nobody = [](const std::vector<std::string>& command) {
    std::vector<std::string> full = {"runuser", "-u", "nobody", "--"};
    full.insert(full.end(), command.begin(), command.end());
    Transcript run = RunProgram(full);
    EXPECT_EQ(run.status, 0) << run.err;
  };
  // The user's own folder, open to all.
  auto open_folder = [](const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
  };
  const std::string group = "Pomrel v1.2";
  const fs::path directories = sandbox_.data() / "desktop-directories";
  const fs::path menus = sandbox_.config() / "menus" / "applications-merged";
  const fs::path applications = sandbox_.data() / "applications";
  struct Case {
    const char* what;
    std::function<void(pid_t)> plant;
    std::string refusal;  // the end of progman's line for the first refused command
  };
  const std::vector<Case> cases = {
      {"the group's folder open to all, with links at the temporary and the final name",
       [&](pid_t progman) {
         open_folder(directories);
         as_nobody(
             {"ln", "-s", bashrc.string(),
              (directories / ("progman-" + group + ".directory.new-" + std::to_string(progman)))
                  .string()});
         as_nobody({"ln", "-s", bashrc.string(),
                    (directories / ("progman-" + group + ".directory")).string()});
       },
       "refusing the folder " + directories.string() + ": every user may write in it"},
      {"the menus' folder open to all, with a link at the temporary name",
       [&](pid_t progman) {
         open_folder(menus);
         as_nobody(
             {"ln", "-s", bashrc.string(),
              (menus / ("progman-" + group + ".menu.new-" + std::to_string(progman))).string()});
       },
       "refusing the folder " + menus.string() + ": every user may write in it"},
      {"the applications folder open to all, with progman's folder a link to autostart",
       [&](pid_t) {
         open_folder(applications);
         as_nobody({"ln", "-s", autostart.string(), (applications / "progman").string()});
       },
       "refusing the folder " + applications.string() + ": every user may write in it"},
      {"the menus' folder made by another user",
       [&](pid_t) {
         fs::create_directories(menus);
         ASSERT_EQ(chown(menus.c_str(), 65534, 65534), 0);
       },
       "refusing the folder " + menus.string() + ": it belongs to user 65534, not to this user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sandbox_.data());
    fs::remove_all(sandbox_.config());
    fs::remove_all(sandbox_.home());
    fs::create_directories(autostart);
    WriteFile(bashrc, bashrc_lines);
    c.plant(progman_.pid());
    std::vector<std::string> printed;
    EXPECT_EQ(Send("[CreateGroup(" + group + ")][AddItem(" + Folder() + "\\Pomwin," + group + ")]",
                   &printed, 3),
              DDE_FNOTPROCESSED);
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[1], "refused: [CreateGroup(" + group + ")]: " + c.refusal);
    EXPECT_EQ(ReadFile(bashrc), bashrc_lines);
    EXPECT_TRUE(fs::is_empty(autostart));
  }
}

// A link where a menu file goes, in the user's own folder, is replaced by the file, not followed.
TEST_F(ProgmanTest, ALinkInPlaceOfAMenuFileIsReplacedNotFollowed) {
  const fs::path bashrc = sandbox_.home() / ".bashrc";
  WriteFile(bashrc, "alias ll='ls -l'\n");
  fs::create_directories(GroupFile("G").parent_path());
  fs::create_directories(MenuFile("G").parent_path());
  fs::create_symlink(bashrc, GroupFile("G"));
  fs::create_symlink(bashrc, MenuFile("G"));
  std::vector<std::string> printed;
  EXPECT_EQ(Send("[CreateGroup(G)]", &printed, 2), DDE_FACK);
  EXPECT_EQ(ReadFile(bashrc), "alias ll='ls -l'\n");
  EXPECT_FALSE(fs::is_symlink(GroupFile("G")));
  EXPECT_FALSE(fs::is_symlink(MenuFile("G")));
  EXPECT_EQ(ReadFile(GroupFile("G")), "[Desktop Entry]\nType=Directory\nName=G\n");
}

// A write that fails names the folder or file that could not be made and the system's reason, and
// leaves no temporary file behind.
TEST_F(ProgmanTest, AFailedWriteNamesWhatCouldNotBeMadeAndWhy) {
  const fs::path directories = sandbox_.data() / "desktop-directories";
  fs::create_directories(directories / "progman-G.directory");  // a folder where the file goes
  std::vector<std::string> printed;
  EXPECT_EQ(Send("[CreateGroup(G)]", &printed, 2), DDE_FNOTPROCESSED);
  EXPECT_EQ(printed.back(), "refused: [CreateGroup(G)]: cannot write " +
                                (directories / "progman-G.directory").string() +
                                ": Is a directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(directories), fs::directory_iterator()), 1);

  const fs::path not_a_folder = sandbox_.root() / "plain-file";
  WriteFile(not_a_folder, "");
  fs::remove_all(directories);
  fs::create_directories(sandbox_.config());
  fs::remove_all(sandbox_.config());
  fs::create_symlink(not_a_folder, sandbox_.config());  // so config/menus cannot be made
  EXPECT_EQ(Send("[CreateGroup(G)]", &printed, 2), DDE_FNOTPROCESSED);
  EXPECT_EQ(printed.back(), "refused: [CreateGroup(G)]: cannot open the folder " +
                                sandbox_.config().string() + ": Not a directory");
}

TEST_F(ProgmanTest, RefusesDataThatIsNotOneZeroTerminatedText) {
  HCONV conversation = client_.Connect();
  ASSERT_NE(conversation, 0u);
  struct Case {
    std::string data;
    UINT format;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::string("[CreateGroup(G)]"), CF_TEXT,
       "refused: execute data is not one zero-terminated text (16 bytes): [CreateGroup(G)]"},
      {std::string("[CreateGroup(G)]\0[CreateGroup(H)]\0", 34), CF_TEXT,
       "refused: execute data is not one zero-terminated text (34 bytes): "
       "[CreateGroup(G)]\\x00[CreateGroup(H)]\\x00"},
      {std::string("[CreateGroup(G)]\0", 17), CF_TEXT + 1,
       "refused: execute data not in text format"},
  };
  for (const Case& c : cases) {
    DWORD result = DDE_FACK;
    EXPECT_EQ(DdeClientTransaction(c.data.data(), static_cast<DWORD>(c.data.size()), conversation,
                                   0, c.format, XTYP_EXECUTE, 5000, &result),
              0u);
    EXPECT_EQ(result, DDE_FNOTPROCESSED);
    seen_ += 1;
    EXPECT_EQ(progman_.Lines(seen_).back(), c.expected);
  }
  EXPECT_FALSE(fs::exists(sandbox_.data()));
}

TEST_F(ProgmanTest, OnlyOneProgmanServesAtATimeEvenWhenItIsStopped) {
  const std::string refusal = "pomrel-progman: PROGMAN is already being served on " +
                              (sandbox_.runtime() / "dde-PROGMAN").string() + "\n";
  ProgmanProcess second(ProgmanProcess::Options{.wait = false});
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_EQ(second.Errors(), refusal);
  progman_.Stop();
  ProgmanProcess while_stopped(ProgmanProcess::Options{.wait = false});
  EXPECT_EQ(while_stopped.WaitForExit(), 1);
  EXPECT_EQ(while_stopped.Errors(), refusal);
  progman_.Kill();
  {
    // One that is still starting holds the lock: the socket left behind is not for others to take.
    int starting =
        open((sandbox_.runtime() / "dde-PROGMAN.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(starting, LOCK_EX | LOCK_NB), 0) << "the killed one let its lock go";
    ProgmanProcess meanwhile(ProgmanProcess::Options{.wait = false});
    EXPECT_EQ(meanwhile.WaitForExit(), 1);
    EXPECT_EQ(meanwhile.Errors(), refusal);
    EXPECT_TRUE(fs::is_socket(sandbox_.runtime() / "dde-PROGMAN"));
    close(starting);
  }
  ProgmanProcess after_the_first;  // replaces the socket the first one left
  EXPECT_TRUE(after_the_first.serving());
  EXPECT_NE(client_.Connect(), 0u);
}

// Started together, exactly one serves, and it is the one clients reach; the others say so and end.
TEST(ProgmanStartTest, OfFourStartedAtOnceExactlyOneServes) {
  Sandbox sandbox;
  DdeTestClient client;
  const std::string refusal = "pomrel-progman: PROGMAN is already being served on " +
                              (sandbox.runtime() / "dde-PROGMAN").string() + "\n";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto started = ProgmanProcess::StartAtOnce(4);
    ProgmanProcess* server = nullptr;
    for (auto& progman : started) {
      if (progman->serving()) {
        EXPECT_EQ(server, nullptr) << "a second one says it serves";
        server = progman.get();
        continue;
      }
      EXPECT_EQ(progman->WaitForExit(), 1);
      EXPECT_EQ(progman->Errors(), refusal);
    }
    ASSERT_NE(server, nullptr);
    HCONV conversation = client.Connect();
    ASSERT_NE(conversation, 0u);
    EXPECT_EQ(client.Execute(conversation, "[CreateGroup(G)]"), DDE_FACK);
    EXPECT_TRUE(DdeDisconnect(conversation));
    std::vector<std::string> lines = server->Lines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "carried out: [CreateGroup(G)]");
  }
}

}  // namespace

namespace {

// The system calls by which progman changes files.
const char* const kChangingCalls[] = {"mkdir",    "mkdirat",   "write",  "fsync",   "rename",
                                      "renameat", "renameat2", "unlink", "unlinkat"};

// Every file below folder, by its path relative to folder.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code code;
  for (const auto& entry : fs::recursive_directory_iterator(folder, code)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder));
  }
  return files;
}

// A temporary file of a progman that was killed before it could name it.
bool IsLitter(const fs::path& file) {
  return file.filename().string().starts_with(".progman-new-");
}

// What desktop-file-validate or xmllint says against a menu file; empty when it accepts it.
std::string Complaint(const fs::path& file) {
  std::string name = file.filename().string();
  std::vector<std::string> command;
  if (name.ends_with(".desktop") || name.ends_with(".directory")) {
    command = {"desktop-file-validate", file.string()};
  } else if (name.ends_with(".menu")) {
    command = {"xmllint", "--noout", file.string()};
  } else {
    return "not a menu file";
  }
  Transcript run = RunProgram(command);
  return run.status == 0 ? "" : run.out + run.err;
}

}  // namespace

// progman killed at each system call by which it changes files while it re-creates a group and
// adds a second item to it: whatever is left is whole and valid, every item file is listed in its
// group's menu, and the next progman leaves no temporary file and carries the commands out.
TEST(ProgmanKillTest, KilledAnywhereItLeavesValidMenusAndTheNextRunCleansUp) {
  Sandbox sandbox;
  const fs::path program = fs::canonical(sandbox.root()) / "apps" / "pomwin";
  Sandbox::MakeProgram(program);
  const std::string add_item = "[AddItem(" + program.string() + ",Pomrel v1.2)]";
  const std::string commands = "[CreateGroup(Pomrel v1.2)]" + add_item;
  const fs::path menu =
      sandbox.config() / "menus" / "applications-merged" / "progman-Pomrel v1.2.menu";
  const fs::path items = sandbox.data() / "applications" / "progman" / "Pomrel v1.2";
  DdeTestClient client;
  auto register_with = [&](const std::string& text) {
    HCONV conversation = client.Connect();
    DWORD result = conversation == 0 ? DDE_FNOTPROCESSED : client.Execute(conversation, text);
    if (conversation != 0) DdeDisconnect(conversation);
    return result;
  };
  const fs::path before = sandbox.root() / "before";
  {
    ProgmanProcess progman;
    ASSERT_TRUE(progman.serving());
    ASSERT_EQ(
        register_with("[CreateGroup(Pomrel v1.2)][AddItem(" + program.string() + ",Earlier)]"),
        DDE_FACK);
  }
  fs::create_directories(before);
  fs::copy(sandbox.data(), before / "data", fs::copy_options::recursive);
  fs::copy(sandbox.config(), before / "config", fs::copy_options::recursive);

  int kills = 0;
  for (const char* call : kChangingCalls) {
    bool finished = false;
    for (int k = 1; !finished && k <= 200; ++k) {
      SCOPED_TRACE(std::string("killed at ") + call + " number " + std::to_string(k));
      fs::remove_all(sandbox.data());
      fs::remove_all(sandbox.config());
      fs::copy(before / "data", sandbox.data(), fs::copy_options::recursive);
      fs::copy(before / "config", sandbox.config(), fs::copy_options::recursive);
      {
        ProgmanProcess traced(ProgmanProcess::Options{
            .tracer = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call,
                       "-e",
                       std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(k)}});
        if (!traced.serving()) continue;  // killed while starting
        // Once it has answered, it has made every change: the k-th call would come later.
        finished = register_with(commands) == DDE_FACK;
      }
      if (finished) break;
      ++kills;
      for (const fs::path& root : {sandbox.data(), sandbox.config()}) {
        for (const fs::path& file : FilesBelow(root)) {
          if (IsLitter(file)) continue;  // for the next run to clean
          EXPECT_EQ(Complaint(root / file), "") << file;
        }
      }
      std::string listed = ReadFile(menu);
      for (const fs::path& item : FilesBelow(items)) {
        if (item.extension() != ".desktop") continue;
        EXPECT_NE(listed.find("<Filename>progman-Pomrel v1.2-" + item.stem().string() +
                              ".desktop</Filename>"),
                  std::string::npos)
            << item << " is not in its group's menu";
      }
      ProgmanProcess next;
      ASSERT_TRUE(next.serving());
      for (const fs::path& root : {sandbox.data(), sandbox.config()}) {
        for (const fs::path& file : FilesBelow(root)) {
          EXPECT_FALSE(IsLitter(file)) << file;
        }
      }
      EXPECT_EQ(register_with(commands), DDE_FACK);
    }
    EXPECT_TRUE(finished) << call << ": a run without a kill never came";
  }
  EXPECT_GE(kills, 10) << "progman was hardly stopped at all";
}
