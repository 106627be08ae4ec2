// setup driven as a user would through the window layer's test seam, talking to progman run as a
// real process (or to a scripted server where progman cannot misbehave).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/dde/dde_socket_folder.h"
#include "platform/window/frame.h"
#include "platform/window/test_seam.h"
#include "setup/setup_app.h"
#include "setup/setup_dialog.h"
#include "setup/setup_resources.h"
#include "tests/platform/dde/dde_test_client.h"
#include "tests/platform/dde/fake_dde_server.h"
#include "tests/platform/dde/progman_process.h"
#include "tests/platform/dde/sandbox.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// The frame's title and the caption of setup's message boxes are both compared with this.
constexpr const char* kCaption = "Pomrel V1.2 Setup";
constexpr int kGaveUp = 99;  // Run's status when setup did not end by itself

// Gives each test its own sandbox with a pomwin to find, and a script that answers and records
// message boxes. A test queues the boxes it expects in script_, calls RunSetup, then looks at what
// progman and the script saw. A test that runs setup more than once resets application_ between
// runs, and calls CheckScriptAndStartAnew where boxes are counted anew.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Links in the path are resolved, so that it compares equal to the current folder as the
    // system reports it.
    program_folder_ = fs::canonical(sandbox_.root()) / "pomrel";
    Sandbox::MakeProgram(program_folder_ / "pomwin");
    started_from_ = fs::current_path();
    // Setup starts in the folder of pomwin, which is the directory its edit field is expected to
    // offer.
    fs::current_path(program_folder_);
  }
  void TearDown() override {
    // The windows go first, while the sandbox and the script they may still use exist.
    application_.reset();
    // The current folder belongs to the whole process, so it has to leave the sandbox before that
    // is destroyed.
    fs::current_path(started_from_);
    CheckScriptAndStartAnew();
  }

  // Between runs of setup in one test: the script went as expected; the next one starts empty.
  void CheckScriptAndStartAnew() {
    EXPECT_EQ(script_.Failures(), std::vector<std::string>{});
    EXPECT_EQ(script_.Pending(), 0u);
    // This drops what was seen as well as what was expected, so counts of boxes in the next run
    // start from zero.
    script_ = InteractionScript();
  }

  // Runs setup until it ends by itself; user acts on the dialog once the program is up. Returns
  // the status of the message loop. The application object stays, as the program's does until
  // it returns from its entry.
  int RunSetup(std::function<void(setupTDLGClient&)> user) {
    // Static because the application object outlives this call, and Qt needs argv to stay valid as
    // long as its application does.
    static char name[] = "setup";
    static char* arguments[] = {name, nullptr};
    // The assignment builds the new application before it destroys the old one, so a test that
    // runs setup again must reset application_ first or two would exist at once.
    application_ = std::make_unique<setupApp>(1, arguments);
    // The timer fires once Run has started the event loop; Dialog() is looked up then and not
    // here, where there is no window yet.
    QTimer::singleShot(0, [&] { user(Dialog()); });
    // A dialog that stays open would hang the test; this makes RunSetup return 99 instead, which
    // fails the comparison with 0.
    QTimer::singleShot(10000, [] { QApplication::exit(kGaveUp); });
    // The script answers message boxes only while this object lives, so boxes that come after Run
    // returns need a seam of their own, as in WaitForMessageBoxes.
    ScopedScript seam(script_);
    return application_->Run();
  }

  // Usable while application_ exists, also after Run has returned. The cast is unchecked and
  // relies on the frame's client window being setup's dialog.
  setupTDLGClient& Dialog() const {
    return *static_cast<setupTDLGClient*>(application_->GetMainWindow()->GetClientWindow());
  }

  static void Type(setupTDLGClient& dialog, const std::string& directory) {
    TypeText(kDirectoryEditId, directory).apply(dialog);
  }
  // The click is applied at once rather than queued in script_, so what OK does directly, a
  // message box included, has happened when this returns.
  static void Press(setupTDLGClient& dialog, int button) { Click(button).apply(dialog); }

  // Runs the event loop until the seam has seen count message boxes or a few seconds passed.
  std::vector<Interaction> WaitForMessageBoxes(std::size_t count) {
    ScopedScript seam(script_);
    QDeadlineTimer deadline(3000);
    // Boxes already seen during RunSetup count too, so the loop may not turn at all. After the
    // deadline the result is shorter than count, which is why callers check its size.
    while (script_.SeenOf(InteractionKind::kMessageBox).size() < count && !deadline.hasExpired()) {
      TApplication::PumpWaitingMessages();
    }
    return script_.SeenOf(InteractionKind::kMessageBox);
  }

  // progman's line for the text it received: its bytes counted as sent, each backslash shown twice.
  static std::string Received(const std::string& text) {
    std::string shown;
    for (char c : text) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The count is taken from text and not from shown: a\b gives 4, three characters and the zero,
    // though it is shown as a\\b.
    return "received " + std::to_string(text.size() + 1) +
           " bytes with the terminating zero: " + shown;
  }
  // The entry progman writes for the item: the folder carries the group's name and the file the
  // item's, which here are the same.
  std::string ItemEntry() const {
    return ReadFile(sandbox_.data() / "applications" / "progman" / "Pomrel v1.2" /
                    "Pomrel v1.2.desktop");
  }
  // Setup sends \Pomwin, yet the entry must name the real file /pomwin, so a match shows that
  // progman resolved the separator and the case. The closing quote and newline keep a longer path
  // from matching.
  std::string ExecOfPomwin() const {
    return "Exec=\"" + (program_folder_ / "pomwin").string() + "\"\n";
  }

  Sandbox sandbox_;
  InteractionScript script_;
  std::unique_ptr<setupApp> application_;
  fs::path program_folder_;
  fs::path started_from_;
};

// Needs no progman and no fixture: each registered dialog is created without a parent, asked for
// its layout faults and closed again.
TEST(SetupDialogTest, EveryLabelShowsItsWholeTextApartFromItsField) {
  static char name[] = "setup";
  static char* arguments[] = {name, nullptr};
  TApplication application("Setup Layout Test", 1, arguments);
  RegisterSetupResources();
  std::vector<int> ids = Resources().DialogIds();
  // With no ids the loop below would check nothing and the test would pass.
  ASSERT_FALSE(ids.empty());
  for (int id : ids) {
    TDialog dialog(nullptr, id);
    dialog.Create();
    EXPECT_EQ(dialog.LayoutFaults(), std::vector<std::string>{}) << "dialog " << id;
    dialog.CloseWindow(IDCANCEL);
  }
}

// The typed directory does not exist here, so progman carries out the group and refuses the item;
// setup still ends with status 0.
TEST_F(SetupTest, SendsBothCommandsInOneTransactionWithTheDirectoryAsTyped) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) {
              Type(dialog, "D:\\APPS\\POMREL");
              Press(dialog, IDOK);
            }),
            0);
  const std::string text =
      "[CreateGroup(Pomrel v1.2)][AddItem(D:\\APPS\\POMREL\\Pomwin,Pomrel v1.2)]";
  // One transaction gives three lines: the text received, then one line for each of its two
  // commands.
  std::vector<std::string> lines = progman.Lines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Received(text));
  EXPECT_EQ(lines[1], "carried out: [CreateGroup(Pomrel v1.2)]");
  // Only the start is compared, since progman's line may go on after the command. The backslashes
  // are doubled here as they are in the received line.
  EXPECT_TRUE(
      lines[2].starts_with("refused: [AddItem(D:\\\\APPS\\\\POMREL\\\\Pomwin,Pomrel v1.2)]"));
  EXPECT_TRUE(script_.Seen().empty()) << "a refused command is not reported";
}

// Characters, not bytes: a folder of two-byte characters cut at 127 of them still names pomwin.
TEST_F(SetupTest, TakesAtMost127CharactersOfTheDirectoryAndNeverHalfOfOne) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  const std::string root = fs::canonical(sandbox_.root()).string();
  // Leaves room for at least some two-byte characters before the limit of 127.
  ASSERT_LT(root.size(), 100u);
  std::string wide_folder = root + "/";
  // Each round adds one character but two bytes. With a root of 20 bytes, 21 characters stand
  // before the loop and 106 are added: 127 characters in 233 bytes.
  for (std::size_t i = root.size() + 1; i < 127; ++i) wide_folder += "\xC3\xA9";  // é
  Sandbox::MakeProgram(wide_folder + "/pomwin");
  struct Case {
    std::string typed, sent;
    std::string added;  // how progman's line about the item starts
  };
  // The first directory has 150 characters and is cut to the slash and 126 letters, a folder that
  // does not exist. The second is cut right after wide_folder, where pomwin lies, so its item is
  // carried out only if the cut falls exactly there.
  const std::vector<Case> cases = {
      {"/" + std::string(149, 'd'), "/" + std::string(126, 'd'), "refused: [AddItem("},
      {wide_folder + "\xC3\xA9\xC3\xA9/more", wide_folder, "carried out: [AddItem("},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(RunSetup([&](setupTDLGClient& dialog) {
                Type(dialog, c.typed);
                Press(dialog, IDOK);
              }),
              0);
    application_.reset();
    std::vector<std::string> lines = progman.Lines(seen + 3);
    ASSERT_EQ(lines.size(), seen + 3);
    EXPECT_EQ(lines[seen],
              Received("[CreateGroup(Pomrel v1.2)][AddItem(" + c.sent + "\\Pomwin,Pomrel v1.2)]"));
    EXPECT_TRUE(lines[seen + 2].starts_with(c.added)) << lines[seen + 2];
    seen = lines.size();
  }
}

TEST_F(SetupTest, FromTheFolderOfPomwinOkMakesTheItemThatStartsIt) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  EXPECT_EQ(RunSetup([this](setupTDLGClient& dialog) {
              // The field is read before anything is typed, so this is the directory setup offers
              // by itself.
              EXPECT_EQ(dialog.GetDlgItemText(kDirectoryEditId), program_folder_.string());
              EXPECT_EQ(dialog.GetDlgItemText(kPromptStaticId),
                        "Please enter the directory where pomrel has been installed");
              EXPECT_EQ(application_->GetMainWindow()->Title(), kCaption);
              Press(dialog, IDOK);
            }),
            0);
  std::vector<std::string> lines = progman.Lines(3);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                Received("[CreateGroup(Pomrel v1.2)][AddItem(" + program_folder_.string() +
                         "\\Pomwin,Pomrel v1.2)]"),
                "carried out: [CreateGroup(Pomrel v1.2)]",
                "carried out: [AddItem(" + program_folder_.string() + "\\\\Pomwin,Pomrel v1.2)]"}));
  EXPECT_NE(ItemEntry().find(ExecOfPomwin()), std::string::npos) << ItemEntry();
  EXPECT_TRUE(script_.Seen().empty()) << "no message tells of the success";
}

// Setup puts \Pomwin after whatever was typed, so the text sent holds two backslashes in a row,
// which Received shows as four.
TEST_F(SetupTest, ATrailingBackslashGivesTwoBeforePomwinAndStillWorks) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  EXPECT_EQ(RunSetup([this](setupTDLGClient& dialog) {
              Type(dialog, program_folder_.string() + "\\");
              Press(dialog, IDOK);
            }),
            0);
  std::vector<std::string> lines = progman.Lines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Received("[CreateGroup(Pomrel v1.2)][AddItem(" + program_folder_.string() +
                               "\\\\Pomwin,Pomrel v1.2)]"));
  EXPECT_TRUE(lines[2].starts_with("carried out: [AddItem(")) << lines[2];
  EXPECT_NE(ItemEntry().find(ExecOfPomwin()), std::string::npos) << ItemEntry();
}

TEST_F(SetupTest, WithoutProgmanTheDialogStaysAndOkWorksOnceProgmanRuns) {
  // Declared outside the callback so that the process is still there for its lines to be read
  // after setup has ended.
  std::unique_ptr<ProgmanProcess> progman;
  // One box for two clicks: the first OK finds no progman, and the second must raise none.
  script_.ExpectMessageBox(IDOK);
  EXPECT_EQ(RunSetup([&](setupTDLGClient& dialog) {
              Press(dialog, IDOK);
              EXPECT_TRUE(dialog.IsOpen());
              EXPECT_TRUE(application_->GetMainWindow()->IsWindowVisible());
              progman = std::make_unique<ProgmanProcess>();
              // A failed assertion here leaves just the callback; the dialog then stays open and
              // RunSetup returns kGaveUp.
              ASSERT_TRUE(progman->serving());
              Press(dialog, IDOK);
            }),
            0);
  std::vector<Interaction> boxes = script_.SeenOf(InteractionKind::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't start conversation.\nMake sure PROGMAN is running.");
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].icon, MessageBoxIcon::kStop);
  EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::kOk);
  EXPECT_TRUE(boxes[0].owned);
  // Guards the use below in case the callback never got as far as starting progman.
  ASSERT_TRUE(progman);
  EXPECT_EQ(progman->Lines(3).size(), 3u);
  EXPECT_NE(ItemEntry().find(ExecOfPomwin()), std::string::npos) << ItemEntry();
}

TEST_F(SetupTest, ProgmanEndingTheConversationIsShownAndForgotten) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) { Press(dialog, IDOK); }), 0);
  EXPECT_NE(Dialog().Conversation(), 0u) << "open until the dialog object goes";
  // Expected only from here on, since ending setup must not itself raise a box.
  script_.ExpectMessageBox(IDOK);
  // The end of the process closes its side of the conversation, which setup notices while
  // WaitForMessageBoxes pumps events.
  progman.Kill();
  std::vector<Interaction> boxes = WaitForMessageBoxes(1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Disconnected.");
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].icon, MessageBoxIcon::kInformation);
  EXPECT_EQ(Dialog().Conversation(), 0u);
}

TEST_F(SetupTest, ACriticalDdeErrorIsShown) {
  // The server accepts the command, so OK succeeds, and then sends a kind of frame that a client
  // does not expect. That gives two boxes in order: the error, then the loss of the conversation.
  FakeDdeServer progman(
      [](DdeChannel& channel) {
        ASSERT_TRUE(FakeDdeServer::Expect(channel, DdeFrameKind::kExecute));
        channel.Send(DdeFrameKind::kExecuteAccepted, {});
        channel.Send(DdeFrameKind::kConnect, "no client is sent this");
        FakeDdeServer::AwaitHangUp(channel);
      },
      "PROGMAN");
  script_.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK);
  EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) { Press(dialog, IDOK); }), 0);
  // The boxes may come before or after the message loop ends; both are counted, as the two seams
  // share script_.
  std::vector<Interaction> boxes = WaitForMessageBoxes(2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "A critical DDE error has occured.");
  EXPECT_EQ(boxes[0].icon, MessageBoxIcon::kInformation);
  EXPECT_EQ(boxes[1].text, "Disconnected.");
  application_.reset();  // hangs up, which ends the server's script
}

TEST_F(SetupTest, CancelEndsSetupWithoutAnyConversation) {
  // A bare listening socket stands where progman's would be. The system completes a connection
  // without an accept, so an attempt by setup would leave the listener readable.
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  ASSERT_TRUE(DdeSocketAddress(DdeSocketPath("PROGMAN").value(), address));
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) { Press(dialog, IDCANCEL); }), 0);
  application_.reset();
  // Asked without waiting, after the application is gone, so any connection setup made would
  // already be in the queue.
  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "nobody knocked";
  EXPECT_TRUE(script_.Seen().empty());
  close(listener);
}

// A lock file that someone planted as a link is never followed: in a planted folder nothing is
// opened at all, and in the user's own folder the link stays dangling.
TEST_F(SetupTest, TheOneCopyLockIsNeverOpenedThroughAPlantedLink) {
  const std::string lock = "Pomrel_V1_2_Setup.instance.lock";
  // This file is never created by the test, so it can exist only if something created it through
  // the link.
  const fs::path target = sandbox_.home() / "victim";
  for (auto how : {Sandbox::Planted::kByAnotherUser, Sandbox::Planted::kOpenToOthers,
                   Sandbox::Planted::kAsALink}) {
    SCOPED_TRACE(static_cast<int>(how));
    Sandbox sandbox;
    auto planted = sandbox.PlantTemporaryRuntimeFolder(how);
    if (!planted) continue;  // another user's folder needs root
    fs::create_symlink(target, *planted / lock);
    EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) { Press(dialog, IDCANCEL); }), 0);
    application_.reset();
    EXPECT_FALSE(fs::exists(target));
    // Setup took its lock in the runtime folder under the home instead, as a regular file.
    EXPECT_TRUE(fs::is_regular_file(sandbox.HomeRuntimeFolder() / lock));
  }
  // Now the link lies in the runtime folder setup does use; setup must still run and end with 0
  // without creating the target.
  fs::create_symlink(target, sandbox_.runtime() / lock);
  EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) { Press(dialog, IDCANCEL); }), 0);
  EXPECT_FALSE(fs::exists(target));
}

// progman's end of the conversation breaking while OK sends: the notice is shown owned by the
// frame, after the dialog has gone, and setup still ends by itself.
TEST_F(SetupTest, AConversationThatBreaksDuringOkIsShownAndSetupStillEnds) {
  struct Case {
    const char* what;
    std::function<void(DdeChannel&)> server;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"hangs up instead of answering",
       [](DdeChannel& channel) { FakeDdeServer::Expect(channel, DdeFrameKind::kExecute); },
       {"Disconnected."}},
      {"answers garbage",
       [](DdeChannel& channel) {
         // Waiting for the command first makes the bytes arrive as the answer to it.
         FakeDdeServer::Expect(channel, DdeFrameKind::kExecute);
         const char garbage[] = {1, 0, 0, 0, 99};
         (void)!write(channel.fd(), garbage, sizeof garbage);
         FakeDdeServer::AwaitHangUp(channel);
       },
       {"A critical DDE error has occured.", "Disconnected."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDdeServer progman(c.server, "PROGMAN");
    // One expectation for each text; CheckScriptAndStartAnew then fails if a box was expected but
    // not shown.
    for (std::size_t i = 0; i < c.shown.size(); ++i) script_.ExpectMessageBox(IDOK);
    EXPECT_EQ(RunSetup([](setupTDLGClient& dialog) { Press(dialog, IDOK); }), 0);
    std::vector<Interaction> boxes = WaitForMessageBoxes(c.shown.size());
    std::vector<std::string> texts;
    for (const Interaction& box : boxes) {
      texts.push_back(box.text);
      EXPECT_TRUE(box.owned) << box.text;
    }
    EXPECT_EQ(texts, c.shown);
    // The client hangs up here, which lets a server waiting in AwaitHangUp finish before progman
    // is destroyed at the end of the round.
    application_.reset();
    CheckScriptAndStartAnew();
  }
}

// A stopped progman answers nothing: within its second OK says so, and the dialog stays for Cancel.
TEST_F(SetupTest, AStoppedProgmanIsReportedAndTheDialogStaysForCancel) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  // The stopped process keeps its listening socket, so with room in the queue a client can still
  // connect but gets no answer; with the queue full, connecting itself cannot complete.
  progman.Stop();
  for (bool queue_full : {false, true}) {
    SCOPED_TRACE(queue_full ? "its queue of waiting clients full" : "room in its queue");
    std::vector<int> waiting;
    if (queue_full) waiting = FillListenQueue(DdeSocketPath("PROGMAN").value());
    script_.ExpectMessageBox(IDOK);
    EXPECT_EQ(RunSetup([&](setupTDLGClient& dialog) {
                Press(dialog, IDOK);
                EXPECT_TRUE(dialog.IsOpen());
                Press(dialog, IDCANCEL);
              }),
              0);
    application_.reset();
    std::vector<Interaction> boxes = script_.SeenOf(InteractionKind::kMessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't start conversation.\nMake sure PROGMAN is running.");
    // These descriptors hold the places in the queue, so they stay open until the run is over.
    for (int fd : waiting) close(fd);
    CheckScriptAndStartAnew();
  }
}

}  // namespace
