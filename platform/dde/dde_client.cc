// The client half of the DDE layer: instances, string handles and conversations live in one
// registry of this process; each conversation owns a socket and a notifier that watches it from
// the event loop for the server's hang-up or a breach of the protocol.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/dde/dde.h"
#include "platform/dde/dde_channel.h"
#include "platform/dde/dde_socket_folder.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;

// A notifier may be deleted from within its own signal, so it goes through deleteLater.
struct DeleteLater {
  void operator()(QSocketNotifier* notifier) const {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
};

struct Conversation {
  DWORD instance = 0;
  std::unique_ptr<DdeChannel> channel;
  std::unique_ptr<QSocketNotifier, DeleteLater> notifier;
  int abandoned_answers = 0;  // answers to timed-out transactions, still due and to be dropped
};

struct Instance {
  PFNCALLBACK callback = nullptr;
  std::map<HSZ, std::string> strings;
};

struct Registry {
  std::map<DWORD, Instance> instances;
  std::map<HCONV, Conversation> conversations;
  DWORD last_instance = 0;
  HSZ last_string = 0;
  HCONV last_conversation = 0;
};

// Never destroyed: conversations may still be open when the program's statics go away.
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

Instance* FindInstance(DWORD instance) {
  auto& instances = TheRegistry().instances;
  auto it = instances.find(instance);
  return it == instances.end() ? nullptr : &it->second;
}

Conversation* FindConversation(HCONV conversation) {
  auto& conversations = TheRegistry().conversations;
  auto it = conversations.find(conversation);
  return it == conversations.end() ? nullptr : &it->second;
}

const std::string* FindString(const Instance& instance, HSZ handle) {
  auto it = instance.strings.find(handle);
  return it == instance.strings.end() ? nullptr : &it->second;
}

struct Notice {
  DWORD instance = 0;
  UINT type = 0;
  HCONV conversation = 0;
  DWORD data1 = 0;
};

// Notices wait here for the callback, in order.
struct Notices {
  std::deque<Notice> waiting;
  bool delivering = false;  // a callback runs (perhaps a message box's loop within it)
};

Notices& TheNotices() {
  static auto* notices = new Notices;
  return *notices;
}

// Hands the waiting notices to their callbacks one after another. A callback that runs an event
// loop of its own (a message box) brings us here again: the next notice waits until it returns.
void DeliverNotices() {
  Notices& notices = TheNotices();
  if (notices.delivering) return;
  notices.delivering = true;
  while (!notices.waiting.empty()) {
    Notice notice = notices.waiting.front();
    notices.waiting.pop_front();
    if (Instance* live = FindInstance(notice.instance)) {
      live->callback(notice.type, 0, notice.conversation, 0, 0, 0, notice.data1, 0);
    }
  }
  notices.delivering = false;
}

// Calls the instance's callback once control is back in the event loop and every notice before
// it has been handled, unless the instance has gone by then.
void PostNotice(DWORD instance, UINT type, HCONV conversation, DWORD data1) {
  TheNotices().waiting.push_back({instance, type, conversation, data1});
  QTimer::singleShot(0, QCoreApplication::instance(), DeliverNotices);
}

// The server hung up or broke the protocol: the conversation ends and the callback hears of it.
void EndByServer(HCONV conversation, bool protocol_error) {
  DWORD instance = FindConversation(conversation)->instance;
  TheRegistry().conversations.erase(conversation);
  if (protocol_error) PostNotice(instance, XTYP_ERROR, conversation, DMLERR_SYS_ERROR);
  PostNotice(instance, XTYP_DISCONNECT, conversation, 0);
}

bool IsExecuteAnswer(const DdeFrame& frame) {
  return frame.kind == DdeFrameKind::kExecuteAccepted ||
         frame.kind == DdeFrameKind::kExecuteRefused;
}

// Outside a transaction a server may only send the late answers of timed-out transactions.
void OnReadable(HCONV conversation) {
  Conversation* live = FindConversation(conversation);
  if (live == nullptr) return;
  DdeFrame frame;
  for (;;) {
    switch (live->channel->Receive(frame)) {
      case DdeChannel::Next::kNone:
        return;
      case DdeChannel::Next::kClosed:
        EndByServer(conversation, false);
        return;
      case DdeChannel::Next::kFrame:
        if (IsExecuteAnswer(frame) && live->abandoned_answers > 0) {
          --live->abandoned_answers;
          continue;
        }
        [[fallthrough]];
      case DdeChannel::Next::kMalformed:
        EndByServer(conversation, true);
        return;
    }
  }
}

// Bytes that came in with an answer are already out of the socket, so its notifier would not
// report them: they are looked at from the event loop.
void LookAtBufferedLater(HCONV conversation) {
  Conversation* live = FindConversation(conversation);
  if (live == nullptr || !live->channel->HasBuffered()) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [conversation] { OnReadable(conversation); });
}

void SetResult(DWORD* result, DWORD value) {
  if (result != nullptr) *result = value;
}

}  // namespace

PFNCALLBACK MakeProcInstance(PFNCALLBACK callback) { return callback; }

void FreeProcInstance(PFNCALLBACK) {}

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved) {
  if (instance == nullptr || callback == nullptr || reserved != 0) return DMLERR_INVALIDPARAMETER;
  if (commands != APPCMD_CLIENTONLY) return DMLERR_DLL_USAGE;
  if (QCoreApplication::instance() == nullptr) return DMLERR_SYS_ERROR;
  Registry& registry = TheRegistry();
  if (*instance != 0) {
    Instance* live = FindInstance(*instance);
    if (live == nullptr) return DMLERR_INVALIDPARAMETER;
    live->callback = callback;
    return DMLERR_NO_ERROR;
  }
  *instance = ++registry.last_instance;
  registry.instances[*instance].callback = callback;
  return DMLERR_NO_ERROR;
}

HSZ DdeCreateStringHandle(DWORD instance, const char* text, int code_page) {
  Instance* live = FindInstance(instance);
  if (live == nullptr || text == nullptr || code_page != CP_WINANSI) return 0;
  HSZ handle = ++TheRegistry().last_string;
  live->strings[handle] = text;
  return handle;
}

bool DdeFreeStringHandle(DWORD instance, HSZ handle) {
  Instance* live = FindInstance(instance);
  return live != nullptr && live->strings.erase(handle) == 1;
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, const CONVCONTEXT* context) {
  Instance* live = FindInstance(instance);
  if (live == nullptr || context != nullptr) return 0;
  const std::string* service_name = FindString(*live, service);
  const std::string* topic_name = FindString(*live, topic);
  if (service_name == nullptr || topic_name == nullptr) return 0;
  DdeDeadline deadline = DeadlineIn(kConnectTimeoutMs);
  auto path = DdeSocketPath(*service_name);
  int fd = path ? ConnectDdeSocket(*path, kConnectTimeoutMs) : -1;
  if (fd < 0) return 0;
  auto channel = std::make_unique<DdeChannel>(fd);
  DdeFrame answer;
  if (!channel->Send(DdeFrameKind::kConnect, *topic_name, RemainingMs(deadline)) ||
      channel->ReceiveWithin(answer, RemainingMs(deadline)) != DdeChannel::Next::kFrame ||
      answer.kind != DdeFrameKind::kConnectAccepted) {
    return 0;
  }
  Registry& registry = TheRegistry();
  HCONV handle = ++registry.last_conversation;
  Conversation& conversation = registry.conversations[handle];
  conversation.instance = instance;
  conversation.channel = std::move(channel);
  conversation.notifier.reset(new QSocketNotifier(fd, QSocketNotifier::Read));
  QObject::connect(conversation.notifier.get(), &QSocketNotifier::activated,
                   [handle] { OnReadable(handle); });
  LookAtBufferedLater(handle);
  return handle;
}

HDDEDATA DdeClientTransaction(const void* data, DWORD length, HCONV conversation, HSZ item,
                              UINT format, UINT type, DWORD timeout_ms, DWORD* result) {
  SetResult(result, DDE_FNOTPROCESSED);
  Conversation* live = FindConversation(conversation);
  if (live == nullptr || type != XTYP_EXECUTE || item != 0 || (data == nullptr && length != 0) ||
      length > kMaxDdePayload - 4) {
    return 0;
  }
  std::string_view bytes(static_cast<const char*>(data), length);
  int timeout = static_cast<int>(std::min<DWORD>(timeout_ms, 60 * 60 * 1000));
  if (!live->channel->Send(DdeFrameKind::kExecute, EncodeExecutePayload(format, bytes), timeout)) {
    EndByServer(conversation, false);
    return 0;
  }
  DdeDeadline deadline = DeadlineIn(timeout);
  DdeFrame answer;
  for (;;) {
    switch (live->channel->ReceiveWithin(answer, RemainingMs(deadline))) {
      case DdeChannel::Next::kNone:
        ++live->abandoned_answers;
        return 0;
      case DdeChannel::Next::kClosed:
        EndByServer(conversation, false);
        return 0;
      case DdeChannel::Next::kFrame:
        if (!IsExecuteAnswer(answer)) break;
        if (live->abandoned_answers > 0) {
          --live->abandoned_answers;
          continue;
        }
        LookAtBufferedLater(conversation);
        if (answer.kind == DdeFrameKind::kExecuteRefused) return 0;
        SetResult(result, DDE_FACK);
        return 1;
      case DdeChannel::Next::kMalformed:
        break;
    }
    EndByServer(conversation, true);
    return 0;
  }
}

bool DdeDisconnect(HCONV conversation) {
  return TheRegistry().conversations.erase(conversation) == 1;
}

bool DdeUninitialize(DWORD instance) {
  Registry& registry = TheRegistry();
  if (registry.instances.erase(instance) == 0) return false;
  std::erase_if(registry.conversations,
                [instance](const auto& entry) { return entry.second.instance == instance; });
  return true;
}
