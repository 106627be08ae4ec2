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
  EXPECT_EQ(printed, (std::vector<std::string>{
                         "received " + std::to_string(text.size() + 1) +
                             " bytes with the terminating zero: " + text,
                         "carried out: [CreateGroup(Pomrel v1.2)]",
                         "carried out: [AddItem(" + Folder() + "\\Pomwin,Pomrel v1.2)]"}));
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
  for (std::string command_line : {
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
      {"[ShowGroup(G,1)]", {"refused: [ShowGroup(G,1)]: unknown command"}},
      {"[AddItem(" + Folder() + "\\Pomwin,Pomwin)]",
       {"refused: [AddItem(" + Folder() +
        "\\Pomwin,Pomwin)]: no group has been created in this "
        "conversation"}},
      {add + Folder() + "\\Pomwin,../escape)]",
       {"carried out: [CreateGroup(G)]", "refused: [AddItem(" + Folder() +
                                             "\\Pomwin,../escape)]: not a usable item name: "
                                             "../escape"}},
      {add + Folder() + "\\Missing,Item)]",
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(" + Folder() + "\\Missing,Item)]: no program Missing in " + Folder()}},
      {add + Folder() + "\\readme.txt,Item)]",
       {"carried out: [CreateGroup(G)]", "refused: [AddItem(" + Folder() +
                                             "\\readme.txt,Item)]: no program readme.txt in " +
                                             Folder()}},
      {add + percent_folder + "\\Pomwin,Item)]",
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(" + percent_folder +
            "\\Pomwin,Item)]: desktops cannot start a program whose path holds '%': " +
            percent_folder + "/Pomwin"}},
      {add + "D:\\APPS\\POMREL\\Pomwin,Item)]",
       {"carried out: [CreateGroup(G)]",
        "refused: [AddItem(D:\\APPS\\POMREL\\Pomwin,Item)]: the command line is not an absolute "
        "path: D:\\APPS\\POMREL\\Pomwin"}},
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
      {std::string("[CreateGroup(G)]\0[CreateGroup(H)]", 34), CF_TEXT,
       "refused: execute data is not one zero-terminated text (34 bytes): "
       "[CreateGroup(G)]\\x00[CreateGroup(H)]\\x00"},
      {std::string("[CreateGroup(G)]", 17), CF_TEXT + 1,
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
  const std::string refusal = "progman: PROGMAN is already being served on " +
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
  const std::string refusal = "progman: PROGMAN is already being served on " +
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
