/*
 * Runs the whole program inside a test, with a script in place of the user. A test queues answers
 * in script_, sends a command through the main frame and then reads what the script recorded; the
 * helpers for opening, refusing and selecting are built on that cycle. Libraries and source files
 * are made on disk under folder_, directly through LIBRARY, without going through the program's
 * windows. Answers have to be queued before the command that asks for them.
 */
#include "tests/win/pomwin_fixture.h"

#include <unistd.h>

#include "platform/window/application.h"
#include "platform/window/controls.h"
#include "tests/support/files.h"
#include "win/resource_ids.h"

PomwinTest::PomwinTest() {
  // Other users may enter the folder: a test may act as one on a file in it.
  namespace fs = std::filesystem;
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // The script is in place before the program is built and started, so anything shown during the
  // start already goes to it.
  guard_ = std::make_unique<ScopedScript>(script_);
  RegisterPomwinResources();
  char program[] = "pomwin";
  char* argv[] = {program, nullptr};
  app_ = std::make_unique<quorinApp>(1, argv);
  app_->Start();
  TApplication::PumpWaitingMessages();
}

// The program ends first, while the script can still answer it. The script's failures are read
// last, so those from closing down count too, and an answer nobody asked for fails the test.
PomwinTest::~PomwinTest() {
  app_.reset();
  guard_.reset();
  for (const std::string& failure : script_.Failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(script_.Pending(), 0u) << "steps the program never asked for";
}

// Takes the menu item if the present menu has one, otherwise the tool bar button. Messages are
// pumped before, so the menu is up to date, and after, so the results are there on return.
void PomwinTest::Command(int command) {
  TFrameWindow& frame = *theApp->frame;
  TApplication::PumpWaitingMessages();
  if (frame.HasMenuItem(command)) {
    frame.ChooseMenuItem(command);
  } else {
    frame.PressButton(command);
  }
  TApplication::PumpWaitingMessages();
}

// Root may write to files whose permissions forbid it, so refusals can only be tested as another
// user. Only the effective id changes, which is what allows the switch back to 0. Without root the
// action simply runs.
void PomwinTest::WithoutRootsRights(const std::function<void()>& act) {
  constexpr uid_t kNobody = 65534;
  bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(seteuid(kNobody), 0);
  }
  act();
  if (as_root) {
    ASSERT_EQ(seteuid(0), 0);
  }
}

// Rows and file bytes are saved first and must be unchanged at the end. The answer function queues
// the replies to earlier questions, and the refusal's box is queued after them, so it is the last
// one checked.
void PomwinTest::ExpectRefused(int command, const std::function<void()>& answer,
                               const std::string& says, const std::string& path) {
  const std::vector<std::string> rows = Active()->List().Rows();
  const std::string bytes = ::ReadFile(path);
  answer();
  script_.ExpectMessageBox();
  Command(command);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, says);
  EXPECT_EQ(Boxes().back().caption, "Warning");
  EXPECT_EQ(script_.Pending(), 0u) << "a question or dialog was not shown";
  EXPECT_EQ(Active()->List().Rows(), rows);
  EXPECT_EQ(::ReadFile(path), bytes);
}

void PomwinTest::OpenLibrary(const std::string& path, const char* typed_password) {
  script_.ExpectFileDialog({path});
  if (typed_password != nullptr) {
    script_.ExpectDialog(kDlgPassword, {TypeText(kIdPassword, typed_password), Click(IDOK)});
  }
  Command(kCmOpenLibrary);
}

// Returns the full path for use in a file dialog. The :: is needed, as the plain name would call
// this method again without end.
std::string PomwinTest::WriteFile(const std::string& name, const std::string& contents) {
  std::string path = (folder_ / name).string();
  ::WriteFile(path, contents);
  return path;
}

// The names are taken by value because data() must give the library calls a writable buffer.
void PomwinTest::AddWorkGroupAndRelease(const std::string& path, std::string group_member,
                                        std::string class_member) {
  LIBRARY library(path.c_str(), "r+b");
  char work[] = "WORK", rel[] = "REL1";
  library.AddGroup(work, "Sources");
  library.AddClass(rel, "Release");
  library.AddToGroup(group_member.data(), work);
  library.AddToClass(rel, class_member.data(), "1");
}

// Versions are added in list order. A repeated name overwrites its file in "sources" and is added
// again from there.
std::string PomwinTest::MakeLibrary(const std::string& name,
                                    const std::vector<MemberVersion>& versions,
                                    const char* description, const char* password) {
  std::string path = (folder_ / name).string();
  EXPECT_EQ(LIBRARY::Create(path.c_str(), description, password), Result::kOk);
  LIBRARY library(path.c_str(), "r+b");
  std::filesystem::create_directories(folder_ / "sources");
  for (const MemberVersion& version : versions) {
    std::string source = (folder_ / "sources" / version.name).string();
    ::WriteFile(source, version.contents);
    LIBFILE* added = nullptr;
    EXPECT_EQ(library.AddFile(source.data(), 0, 0, nullptr, &added, 1), Result::kOk)
        << version.name;
  }
  return path;
}

std::vector<quorinMDIChild*> PomwinTest::Windows() const {
  std::vector<quorinMDIChild*> windows;
  // The cast is unchecked and relies on every child of the client being a quorinMDIChild.
  for (TMDIChild* child : theApp->client->Children())
    windows.push_back(static_cast<quorinMDIChild*>(child));
  return windows;
}

// Selects the first row that begins with the prefix: "A.C" would also take "A.CPP" if that came
// first. Without a match the test fails and the selection stays as it was.
void PomwinTest::SelectRow(const std::string& prefix) {
  TListBox& list = Active()->List();
  std::vector<std::string> rows = list.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rfind(prefix, 0) == 0) {
      list.SetSelIndex(static_cast<int>(i));
      return;
    }
  }
  ADD_FAILURE() << "no row begins with \"" << prefix << "\"";
}
