// The DDE layer: conversations over the service's socket, execute transactions, and the notices
// that reach the callback from the event loop.
#include "platform/dde/dde.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/dde/dde_channel.h"
#include "platform/dde/dde_socket_folder.h"
#include "tests/platform/dde/dde_test_client.h"
#include "tests/platform/dde/fake_dde_server.h"
#include "tests/platform/dde/progman_process.h"
#include "tests/platform/dde/sandbox.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Runs the event loop until condition holds, or a few seconds have passed; whether it holds.
bool RunEventLoopUntil(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(5000);
  while (!condition() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return condition();
}

// Runs the event loop until everything posted to it so far has been delivered, notices included.
void DeliverWhatIsPosted() {
  bool delivered = false;
  QTimer::singleShot(0, QCoreApplication::instance(), [&] { delivered = true; });
  RunEventLoopUntil([&] { return delivered; });
}

// The number of descriptors process pid holds.
std::size_t DescriptorsOf(pid_t pid) {
  std::error_code code;
  auto entries = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", code);
  return static_cast<std::size_t>(std::distance(entries, fs::directory_iterator()));
}

// Clock ticks of processor time that process pid has used so far.
long ProcessorTicks(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class DdeTest : public ::testing::Test {
 protected:
  Sandbox sandbox_;
};

TEST_F(DdeTest, ConnectFailsWhenNoServerListens) {
  DdeTestClient client;
  EXPECT_EQ(client.Connect(), 0u);
  {
    ProgmanProcess gone;  // leaves its socket behind when killed
    ASSERT_TRUE(gone.serving());
  }
  ASSERT_TRUE(fs::exists(sandbox_.runtime() / "dde-PROGMAN"));
  EXPECT_EQ(client.Connect(), 0u);
  EXPECT_TRUE(client.notices().empty());
}

TEST_F(DdeTest, ConnectFailsForATopicTheServerDoesNotServe) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  DdeTestClient client;
  EXPECT_EQ(client.Connect("PROGMAN", "SYSTEM"), 0u);
  EXPECT_NE(client.Connect("progman", "Progman"), 0u) << "names compare without regard to case";
}

TEST_F(DdeTest, ExecuteAnswersWhetherTheServerCarriedTheTextOut) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  DdeTestClient client;
  HCONV conversation = client.Connect();
  ASSERT_NE(conversation, 0u);
  HDDEDATA returned = 0;
  EXPECT_EQ(client.Execute(conversation, "[CreateGroup(Tools)]", 5000, &returned), DDE_FACK);
  EXPECT_NE(returned, 0u);
  EXPECT_EQ(client.Execute(conversation, "[CreateGroup(Tools)", 5000, &returned),
            DDE_FNOTPROCESSED);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(client.Execute(conversation, "[CreateGroup(More)]"), DDE_FACK)
      << "a refused text leaves the conversation open";
}

TEST_F(DdeTest, ServerHangUpReachesTheCallbackFromTheEventLoop) {
  for (bool during_transaction : {false, true}) {
    SCOPED_TRACE(during_transaction ? "noticed by a transaction" : "noticed while idle");
    ProgmanProcess progman;
    ASSERT_TRUE(progman.serving());
    DdeTestClient client;
    HCONV conversation = client.Connect();
    ASSERT_NE(conversation, 0u);
    progman.Kill();
    if (during_transaction) {
      EXPECT_EQ(client.Execute(conversation, "[CreateGroup(Tools)]"), DDE_FNOTPROCESSED);
      EXPECT_TRUE(client.notices().empty()) << "the callback never runs inside a DDE call";
    }
    EXPECT_EQ(DdeTestClient::WaitForNotices(1),
              (std::vector<DdeNotice>{{XTYP_DISCONNECT, conversation}}));
    EXPECT_FALSE(DdeDisconnect(conversation)) << "the handle is no longer valid";
  }
}

TEST_F(DdeTest, ConnectingToAStoppedServerGivesUpWithinItsSecond) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  progman.Stop();
  DdeTestClient client;
  for (bool queue_full : {false, true}) {
    SCOPED_TRACE(queue_full ? "its queue of waiting clients full" : "room in its queue");
    std::vector<int> waiting;
    if (queue_full) waiting = FillListenQueue(DdeSocketPath("PROGMAN").value());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    for (int fd : waiting) close(fd);
  }
  progman.Continue();
  EXPECT_NE(client.Connect(), 0u) << "running again, it serves";
}

// A client connected and served through the DDE functions, as setup is.
void ExpectServed(DdeTestClient& client) {
  HCONV conversation = client.Connect();
  ASSERT_NE(conversation, 0u) << "a newcomer is not served";
  EXPECT_EQ(client.Execute(conversation, "[CreateGroup(G)]"), DDE_FACK);
  EXPECT_TRUE(DdeDisconnect(conversation));
}

// Whether the server still holds its end of fd, looking without reading or waiting.
bool StillConnected(int fd) {
  pollfd looking{fd, POLLRDHUP, 0};
  return poll(&looking, 1, 0) == 0;
}

// Waits up to timeout_ms for the server to hang up on fd, reading nothing.
bool ClosedWithin(int fd, int timeout_ms) {
  pollfd waiting{fd, POLLRDHUP, 0};
  return poll(&waiting, 1, timeout_ms) > 0 && (waiting.revents & (POLLHUP | POLLRDHUP)) != 0;
}

// progman with an idle limit short enough for a test to wait it out.
ProgmanProcess::Options WithIdleLimit(int limit_ms) {
  return {.arguments = {"--idle-limit-ms=" + std::to_string(limit_ms)}};
}

// Peers that send nothing whole are dropped after the idle limit.
TEST_F(DdeTest, IdlePeersAreDropped) {
  constexpr int kIdleLimitMs = 300;
  ProgmanProcess progman(WithIdleLimit(kIdleLimitMs));
  ASSERT_TRUE(progman.serving());
  std::string path = DdeSocketPath("PROGMAN").value();
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(ConnectDdeSocket(path, 1000));
    ASSERT_GE(silent.back(), 0);
  }
  const char half_a_frame[] = {9, 0, 0};
  ASSERT_EQ(write(silent[0], half_a_frame, sizeof half_a_frame), 3);
  const char connect_frame[] = {8, 0, 0, 0, 1, 'P', 'R', 'O', 'G', 'M', 'A', 'N'};
  ASSERT_EQ(write(silent[1], connect_frame, sizeof connect_frame), 12);  // then says nothing
  auto started = std::chrono::steady_clock::now();
  for (int fd : silent) {
    EXPECT_TRUE(HungUpWithin(fd, kIdleLimitMs + 2000));
    close(fd);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(kIdleLimitMs - 50));
}

// More idle peers than the server has places: each newcomer takes the quietest one's place and is
// served while the others keep theirs, however many of them keep holding connections. A server
// that locked newcomers out would serve one only once idle peers were dropped for their silence,
// or never; their idle limit outlasts the test, so either way the newcomer is refused. How fast a
// newcomer is served depends on the machine's load, so that is not what is measured.
TEST_F(DdeTest, IdlePeersNeverLockANewcomerOut) {
  ProgmanProcess progman(WithIdleLimit(10 * 60 * 1000));
  ASSERT_TRUE(progman.serving());
  std::string path = DdeSocketPath("PROGMAN").value();
  const std::size_t places = DdeServer::Options{}.max_conversations;
  std::vector<int> idle;
  for (std::size_t i = 0; i < places + 8; ++i) {
    idle.push_back(ConnectDdeSocket(path, 1000));
    ASSERT_GE(idle.back(), 0);
  }
  DdeTestClient client;
  for (std::size_t probe = 0; probe < 5; ++probe) {
    SCOPED_TRACE(probe);
    ExpectServed(client);
    // The newcomer took one place. The idle peer that came after the last newcomer may have found
    // that one's place not yet given back and taken another: one more place per probe at most.
    auto holding = std::count_if(idle.begin(), idle.end(), StillConnected);
    EXPECT_GE(static_cast<std::size_t>(holding), places - 1 - probe)
        << "idle peers were dropped to serve a newcomer";
    int again = ConnectDdeSocket(path, 1000);  // the idle peers keep coming
    ASSERT_GE(again, 0);
    idle.push_back(again);
  }
  EXPECT_TRUE(ClosedWithin(idle.front(), 1000)) << "the quietest peer made room";
  for (int fd : idle) close(fd);
}

// Peers that send command after command and never read an answer: once their answers back up,
// the server reads no more from them and serves everyone else without waiting for them to go; it
// drops them when their answers stay unread for the idle limit. A server that stalled on them
// would serve a newcomer only once it had given up on them, or not at all; how fast it serves
// depends on the machine's load, so that is not what is measured.
TEST_F(DdeTest, PeersThatNeverReadTheirAnswersNeitherStallTheServerNorStay) {
  constexpr int kIdleLimitMs = 3000;  // outlasts the probes on a busy machine
  ProgmanProcess progman(WithIdleLimit(kIdleLimitMs));
  ASSERT_TRUE(progman.serving());
  std::string path = DdeSocketPath("PROGMAN").value();
  const std::string execute = DdeChannel::Frame(
      DdeFrameKind::kExecute, EncodeExecutePayload(CF_TEXT, std::string("[Flood()]", 10)));
  struct Flooder {
    int fd = -1;
    std::size_t at = 0;  // how much of the current frame has been sent
  };
  std::vector<Flooder> flooders(4);
  for (Flooder& flooder : flooders) {
    flooder.fd = ConnectDdeSocket(path, 1000);
    ASSERT_GE(flooder.fd, 0);
    std::string connect = DdeChannel::Frame(DdeFrameKind::kConnect, "PROGMAN");
    ASSERT_EQ(write(flooder.fd, connect.data(), connect.size()),
              static_cast<ssize_t>(connect.size()));
  }
  // Each sends whole frames for as long as its socket takes them.
  auto flood = [&] {
    for (Flooder& flooder : flooders) {
      for (;;) {
        ssize_t n = send(flooder.fd, execute.data() + flooder.at, execute.size() - flooder.at,
                         MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        flooder.at = (flooder.at + static_cast<std::size_t>(n)) % execute.size();
      }
    }
  };
  DdeTestClient client;
  for (int probe = 0; probe < 5; ++probe) {
    SCOPED_TRACE(probe);
    flood();
    ExpectServed(client);
    for (const Flooder& flooder : flooders) {
      EXPECT_TRUE(StillConnected(flooder.fd)) << "the newcomer waited for the peers to be dropped";
    }
  }
  for (const Flooder& flooder : flooders) {
    EXPECT_TRUE(ClosedWithin(flooder.fd, kIdleLimitMs + 5000)) << "a peer that reads nothing stays";
    close(flooder.fd);
  }
}

TEST_F(DdeTest, OutOfDescriptorsTheServerWaitsInsteadOfSpinningAndServesAgain) {
  ProgmanProcess progman(ProgmanProcess::Options{.descriptor_limit = 24});
  ASSERT_TRUE(progman.serving());
  std::string path = DdeSocketPath("PROGMAN").value();
  std::vector<int> clients;
  for (std::size_t i = 0; i < DdeServer::Options{}.max_conversations; ++i) {
    int fd = ConnectDdeSocket(path, 200);
    if (fd < 0) break;  // its queue is full too
    clients.push_back(fd);
  }
  ASSERT_GT(clients.size(), 24u);
  QDeadlineTimer settled(5000);  // until it has taken every descriptor it may have
  while (DescriptorsOf(progman.pid()) < 24 && !settled.hasExpired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(DescriptorsOf(progman.pid()), 24u);
  long before = ProcessorTicks(progman.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long used = ProcessorTicks(progman.pid()) - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "ticks of a second spent waiting";
  for (int fd : clients) close(fd);
  DdeTestClient client;
  HCONV conversation = 0;
  for (int tries = 0; conversation == 0 && tries < 5; ++tries) conversation = client.Connect();
  EXPECT_NE(conversation, 0u);
  EXPECT_EQ(client.Execute(conversation, "[CreateGroup(G)]"), DDE_FACK);
}

TEST_F(DdeTest, EndingTheConversationOneselfIsNotNotified) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  DdeTestClient client;
  HCONV conversation = client.Connect();
  ASSERT_NE(conversation, 0u);
  EXPECT_TRUE(DdeDisconnect(conversation));
  EXPECT_FALSE(DdeDisconnect(conversation));
  EXPECT_NE(client.Connect(), 0u);
  EXPECT_TRUE(DdeUninitialize(client.instance())) << "ends the second conversation too";
  DeliverWhatIsPosted();
  EXPECT_TRUE(client.notices().empty());
  EXPECT_TRUE(progman.Lines(0).empty());
}

TEST_F(DdeTest, ABreachOfTheProtocolIsACriticalErrorAndEndsTheConversation) {
  FakeDdeServer server([](DdeChannel& channel) {
    const char unknown_kind[] = {1, 0, 0, 0, 99};
    ASSERT_EQ(write(channel.fd(), unknown_kind, sizeof unknown_kind), 5);
    FakeDdeServer::AwaitHangUp(channel);
  });
  DdeTestClient client;
  HCONV conversation = client.Connect("FAKE", "ANY");
  ASSERT_NE(conversation, 0u);
  EXPECT_EQ(DdeTestClient::WaitForNotices(2),
            (std::vector<DdeNotice>{{XTYP_ERROR, conversation}, {XTYP_DISCONNECT, conversation}}));
}

// A server that answers with an empty frame: a critical error, then the disconnect. A callback
// that runs an event loop of its own, as one that shows a message box does, is not entered again
// for the second notice: it comes once the first has been handled, so the two never stack.
TEST_F(DdeTest, NoticesComeOneAtATimeEvenWhileTheCallbackRunsALoop) {
  FakeDdeServer server([](DdeChannel& channel) {
    ASSERT_TRUE(FakeDdeServer::Expect(channel, DdeFrameKind::kExecute));
    const char empty_frame[] = {0, 0, 0, 0, 5};  // a length of zero: not even the kind byte
    ASSERT_EQ(write(channel.fd(), empty_frame, sizeof empty_frame), 5);
    FakeDdeServer::AwaitHangUp(channel);
  });
  // Each notice, with how many callbacks were running when it came (its own included).
  static std::vector<std::pair<UINT, int>> seen;
  static int running = 0;
  seen.clear();
  PFNCALLBACK callback = [](UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, DWORD, DWORD) -> HDDEDATA {
    seen.emplace_back(type, ++running);
    QEventLoop box;  // as a message box runs its own, with events it posts for itself
    QTimer::singleShot(0, &box, [] {});
    QTimer::singleShot(200, &box, &QEventLoop::quit);
    box.exec();
    --running;
    return 0;
  };
  DWORD instance = 0;
  ASSERT_EQ(DdeInitialize(&instance, callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  HCONV conversation = DdeConnect(instance, DdeCreateStringHandle(instance, "FAKE", CP_WINANSI),
                                  DdeCreateStringHandle(instance, "ANY", CP_WINANSI), nullptr);
  ASSERT_NE(conversation, 0u);
  EXPECT_EQ(DdeClientTransaction("x", 2, conversation, 0, CF_TEXT, XTYP_EXECUTE, 3000, nullptr),
            0u);
  QEventLoop program;  // the notices reach the callback from the program's own loop
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (seen.size() >= 2 && running == 0) program.quit();
  });
  check.start(10);
  QTimer::singleShot(5000, &program, &QEventLoop::quit);
  program.exec();
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{{XTYP_ERROR, 1}, {XTYP_DISCONNECT, 1}}));
  EXPECT_TRUE(DdeUninitialize(instance));
}

TEST_F(DdeTest, TheLateAnswerOfATimedOutTransactionIsDropped) {
  std::atomic<bool> gave_up = false;    // the client's first transaction has timed out
  std::atomic<bool> late_read = false;  // the client has read the late answer
  FakeDdeServer server([&](DdeChannel& channel) {
    ASSERT_TRUE(FakeDdeServer::Expect(channel, DdeFrameKind::kExecute));
    QDeadlineTimer patience(5000);
    while (!gave_up && !patience.hasExpired()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    channel.Send(DdeFrameKind::kExecuteAccepted, {});  // arrives while the client is idle
    for (int unread = 1; unread > 0 && !patience.hasExpired();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ioctl(channel.fd(), SIOCOUTQ, &unread);  // what the client has not read yet
    }
    late_read = true;
    ASSERT_TRUE(FakeDdeServer::Expect(channel, DdeFrameKind::kExecute));
    ASSERT_TRUE(FakeDdeServer::Expect(channel, DdeFrameKind::kExecute));
    channel.Send(DdeFrameKind::kExecuteAccepted, {});  // late: the client has given up
    channel.Send(DdeFrameKind::kExecuteRefused, {});   // the answer to the third
    FakeDdeServer::AwaitHangUp(channel);
  });
  DdeTestClient client;
  HCONV conversation = client.Connect("FAKE", "ANY");
  ASSERT_NE(conversation, 0u);
  EXPECT_EQ(client.Execute(conversation, "first", 100), DDE_FNOTPROCESSED);
  gave_up = true;
  EXPECT_TRUE(RunEventLoopUntil([&] { return late_read.load(); }));
  DeliverWhatIsPosted();
  EXPECT_EQ(client.Execute(conversation, "second", 100), DDE_FNOTPROCESSED);
  HDDEDATA returned = 1;
  EXPECT_EQ(client.Execute(conversation, "third", 3000, &returned), DDE_FNOTPROCESSED);
  EXPECT_EQ(returned, 0u) << "the third transaction got its own answer, a refusal";
  DeliverWhatIsPosted();
  EXPECT_TRUE(client.notices().empty());
  EXPECT_TRUE(DdeDisconnect(conversation));
}

TEST_F(DdeTest, InitialisationAcceptsOnlyClientsAndKnownInstances) {
  DdeTestClient client;
  ASSERT_NE(client.instance(), 0u);
  auto callback = [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, DWORD, DWORD) -> HDDEDATA { return 0; };
  DWORD instance = client.instance();
  EXPECT_EQ(DdeInitialize(&instance, callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  EXPECT_EQ(instance, client.instance()) << "a repeated initialisation keeps the instance";
  DWORD unknown = instance + 1000;
  EXPECT_EQ(DdeInitialize(&unknown, callback, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  DWORD fresh = 0;
  EXPECT_EQ(DdeInitialize(&fresh, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeInitialize(&fresh, callback, 0, 0), DMLERR_DLL_USAGE);
  EXPECT_EQ(DdeCreateStringHandle(unknown, "PROGMAN", CP_WINANSI), 0u);
}

TEST_F(DdeTest, SocketsLiveInAFolderOnlyTheUserCanEnter) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  EXPECT_EQ(ModeOf(sandbox_.runtime() / "dde-PROGMAN"), 0600u);
  EXPECT_EQ(DdeSocketPath("progman"), (sandbox_.runtime() / "dde-PROGMAN").string());
  for (const char* unsafe : {"", "../PROGMAN", "A/B", "PROG MAN"}) {
    EXPECT_FALSE(DdeSocketPath(unsafe)) << unsafe;
  }
  std::string in_tmp = (sandbox_.TemporaryRuntimeFolder() / "dde-PROGMAN").string();
  chmod(sandbox_.runtime().c_str(), 0755);
  EXPECT_EQ(DdeSocketPath("PROGMAN"), in_tmp) << "a runtime folder open to others is not used";
  EXPECT_EQ(ModeOf(sandbox_.TemporaryRuntimeFolder()), 0700u);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(DdeSocketPath("PROGMAN"), in_tmp);
}

// Someone else's folder where the socket folder would be made cannot keep progman and its
// clients apart: both go on to one in the user's home, and nothing lands in the planted one.
TEST_F(DdeTest, APlantedSocketFolderIsPassedOverByServerAndClientAlike) {
  for (auto how : {Sandbox::Planted::kByAnotherUser, Sandbox::Planted::kOpenToOthers,
                   Sandbox::Planted::kAsALink}) {
    SCOPED_TRACE(static_cast<int>(how));
    Sandbox sandbox;
    auto planted = sandbox.PlantTemporaryRuntimeFolder(how);
    if (!planted) {
      std::cout << "another user's folder needs root to be made; that case is skipped\n";
      continue;
    }
    ProgmanProcess progman;
    ASSERT_TRUE(progman.serving());
    EXPECT_EQ(DdeSocketPath("PROGMAN"), (sandbox.HomeRuntimeFolder() / "dde-PROGMAN").string());
    EXPECT_EQ(ModeOf(sandbox.HomeRuntimeFolder()), 0700u);
    DdeTestClient client;
    HCONV conversation = client.Connect();
    EXPECT_NE(conversation, 0u);
    EXPECT_EQ(client.Execute(conversation, "[CreateGroup(G)]"), DDE_FACK);
    EXPECT_TRUE(fs::is_empty(*planted));
  }
}

}  // namespace
