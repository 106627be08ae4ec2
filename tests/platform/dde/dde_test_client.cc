/*
 * Drives one DDE client instance through the public DDE calls and keeps the notices its callback
 * gets in a list shared by the whole process. Constructing a client empties that list, so a second
 * client made while the first lives wipes the first one's notices, and later ones from both mix.
 * Two helpers beside it work on plain sockets.
 */
#include "tests/platform/dde/dde_test_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>

#include "platform/dde/dde_socket_folder.h"

namespace {

// Static because the callback is a plain function, with no pointer to the client it records for.
std::vector<DdeNotice>& Recorded() {
  static std::vector<DdeNotice> notices;
  return notices;
}

HDDEDATA Record(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA, DWORD, DWORD) {
  Recorded().push_back({type, conversation});
  return 0;
}

}  // namespace

DdeTestClient::DdeTestClient() {
  Recorded().clear();
  DdeInitialize(&instance_, Record, APPCMD_CLIENTONLY, 0);
}

DdeTestClient::~DdeTestClient() { DdeUninitialize(instance_); }

HCONV DdeTestClient::Connect(const char* service, const char* topic) {
  HSZ service_handle = DdeCreateStringHandle(instance_, service, CP_WINANSI);
  HSZ topic_handle = DdeCreateStringHandle(instance_, topic, CP_WINANSI);
  return DdeConnect(instance_, service_handle, topic_handle, nullptr);
}

DWORD DdeTestClient::Execute(HCONV conversation, std::string_view text, DWORD timeout_ms,
                             HDDEDATA* returned) {
  // The copy supplies the terminating zero that a string_view need not have; "[CreateGroup(G)]"
  // goes out as 17 bytes.
  std::string data(text);
  DWORD result = 0xFFFF;
  HDDEDATA answer =
      DdeClientTransaction(data.c_str(), static_cast<DWORD>(data.size() + 1), conversation, 0,
                           CF_TEXT, XTYP_EXECUTE, timeout_ms, &result);
  if (returned != nullptr) *returned = answer;
  return result;
}

std::vector<DdeNotice> DdeTestClient::WaitForNotices(std::size_t count) {
  QDeadlineTimer deadline(3000);
  while (Recorded().size() < count && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return Recorded();
}

const std::vector<DdeNotice>& DdeTestClient::notices() { return Recorded(); }

std::vector<int> FillListenQueue(const std::string& socket_path) {
  sockaddr_un address;
  std::vector<int> queued;
  if (!DdeSocketAddress(socket_path, address)) return queued;
  for (int tries = 0; tries < 4096; ++tries) {
    // Non-blocking, so that connect fails at once when the queue is full instead of waiting for
    // room.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  return queued;
}

bool HungUpWithin(int fd, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  char chunk[256];
  while (!deadline.hasExpired()) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(deadline.remainingTime())) <= 0) continue;
    ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // Zero is an orderly close; errors such as ECONNRESET, which follows a close with data left
    // unread, count as a hang-up too.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}
