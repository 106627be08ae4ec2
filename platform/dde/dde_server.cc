/*
 * Serves DDE conversations over a non-blocking Unix-domain socket on the Qt event loop. Listen
 * takes the service lock, binds the socket and starts the idle sweep; Accept then files each
 * client under a fresh id. One frame at a time goes from OnReadable through Handle to the execute
 * handler, and its answer through Answer and Flush, with OnWritable sending what the socket would
 * not take at first. Callbacks carry ids and look them up again, since a conversation may end
 * before they run.
 */
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/dde/dde_channel.h"
#include "platform/dde/dde_socket_folder.h"
#include "platform/runtime/runtime_folder.h"

struct DdeServer::Conversation {
  std::unique_ptr<DdeChannel> channel;
  std::unique_ptr<QSocketNotifier> reader;
  std::unique_ptr<QSocketNotifier> writer;  // enabled while answers wait for the socket
  std::string unsent;                       // answers the socket has not taken yet
  bool connected = false;                   // the client has asked for our topic and been accepted
  DdeDeadline idle_until;    // when the client is dropped unless it makes progress first
  std::uint64_t active = 0;  // when its last whole frame came, in the server's activity order
};

namespace {

constexpr int kIdleSweepMs = 250;
constexpr int kAcceptPauseMs = 200;

// Removes a socket left behind by a server that has gone; leaves anything that is not a socket.
void RemoveStaleSocket(const std::string& path) {
  // lstat looks at the name itself, so a symbolic link to a socket is left alone. The caller must
  // hold the service lock, or a live server's socket could go.
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
}

}  // namespace

DdeServer::DdeServer(std::string service, std::string topic, Handlers handlers, Options options)
    : service_(std::move(service)),
      topic_(std::move(topic)),
      handlers_(std::move(handlers)),
      options_(options) {}

// The order matters: the listening notifier goes before its descriptor is closed, and the lock is
// released last, so no successor can have bound a socket at this path when it is unlinked.
DdeServer::~DdeServer() {
  conversations_.clear();
  idle_sweep_.reset();
  if (listen_fd_ >= 0) {
    listen_notifier_.reset();
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);  // the file stays: removing it would race its next taker
}

// The lock is an flock on a separate file, which the kernel drops once the descriptor is closed,
// even by a crash. LOCK_NB makes a second server fail at once instead of stalling.
bool DdeServer::TakeServiceLock(const std::string& socket_path, std::string* error) {
  std::string lock_path = socket_path + ".lock";
  int fd = OpenPrivateFile(lock_path);
  if (fd < 0) {
    *error = "cannot open " + lock_path + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = service_ + " is already being served on " + socket_path;
    close(fd);
    return false;
  }
  lock_fd_ = fd;
  return true;
}

bool DdeServer::Listen(std::string* error) {
  auto path = DdeSocketPath(service_);
  sockaddr_un address;
  if (!path || !DdeSocketAddress(*path, address)) {
    *error = "no private folder for the socket of " + service_;
    return false;
  }
  if (!TakeServiceLock(*path, error)) return false;
  RemoveStaleSocket(*path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The mode is set between bind and listen, so nobody can connect until it is in force.
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path->c_str(), 0600) != 0 || listen(fd, 16) != 0) {
    *error = "cannot listen on " + *path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  // Set only after every step above has succeeded, because the destructor unlinks the path
  // whenever this descriptor is valid.
  listen_fd_ = fd;
  socket_path_ = *path;
  listen_notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(listen_notifier_.get(), &QSocketNotifier::activated, [this] { Accept(); });
  idle_sweep_ = std::make_unique<QTimer>();
  QObject::connect(idle_sweep_.get(), &QTimer::timeout, [this] { DropIdle(); });
  idle_sweep_->start(kIdleSweepMs);
  return true;
}

void DdeServer::Accept() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) PauseAccepting();
      return;
    }
    if (conversations_.size() >= options_.max_conversations) DropQuietest();
    ConversationId id = ++last_id_;
    auto conversation = std::make_unique<Conversation>();
    conversation->idle_until = DeadlineIn(options_.idle_limit_ms);
    // Arriving counts as activity, so a newcomer ranks as the most recent, not as the next to be
    // dropped.
    conversation->active = ++last_activity_;
    conversation->channel = std::make_unique<DdeChannel>(fd);
    conversation->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    conversation->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    conversation->writer->setEnabled(false);
    QObject::connect(conversation->reader.get(), &QSocketNotifier::activated,
                     [this, id] { OnReadable(id); });
    QObject::connect(conversation->writer.get(), &QSocketNotifier::activated,
                     [this, id] { OnWritable(id); });
    conversations_[id] = std::move(conversation);
  }
}

void DdeServer::DropQuietest() {
  auto quietest = std::min_element(
      conversations_.begin(), conversations_.end(),
      [](const auto& a, const auto& b) { return a.second->active < b.second->active; });
  if (quietest != conversations_.end()) End(quietest->first);
}

// Out of descriptors (or memory): the clients waiting stay queued until some have gone.
void DdeServer::PauseAccepting() {
  QSocketNotifier* notifier = listen_notifier_.get();
  notifier->setEnabled(false);
  // The notifier is the timer's context object, so if it is deleted during the pause the callback
  // never runs on it.
  QTimer::singleShot(kAcceptPauseMs, notifier, [notifier] { notifier->setEnabled(true); });
}

void DdeServer::DropIdle() {
  // Ids are gathered first because End erases from the map being walked. With a sweep every 250
  // ms, a limit of 3000 ms drops a silent client after roughly 3000 to 3250 ms.
  std::vector<ConversationId> idle;
  for (const auto& [id, conversation] : conversations_) {
    if (RemainingMs(conversation->idle_until) == 0) idle.push_back(id);
  }
  for (ConversationId id : idle) End(id);
}

void DdeServer::OnReadable(ConversationId id) {
  auto it = conversations_.find(id);
  if (it == conversations_.end()) return;
  Conversation& conversation = *it->second;
  // ServeLater may call in here while the reader is disabled; OnWritable schedules the buffered
  // frames again once the answers are out.
  if (!conversation.unsent.empty()) return;  // its answers first
  DdeFrame frame;
  DdeChannel::Next next = conversation.channel->Receive(frame);
  // An incomplete frame does not renew the deadline, so sending single bytes slowly does not keep
  // a client alive.
  if (next == DdeChannel::Next::kNone) return;
  if (next != DdeChannel::Next::kFrame || !Handle(conversation, id, frame)) {
    End(id);
    return;
  }
  conversation.idle_until = DeadlineIn(options_.idle_limit_ms);
  conversation.active = ++last_activity_;
  if (conversation.unsent.empty() && conversation.channel->HasBuffered()) ServeLater(id);
}

void DdeServer::OnWritable(ConversationId id) {
  auto it = conversations_.find(id);
  if (it == conversations_.end()) return;
  Conversation& conversation = *it->second;
  std::size_t before = conversation.unsent.size();
  if (!Flush(conversation)) {
    End(id);
    return;
  }
  // Only bytes the socket has taken count as progress, so a client that never reads its answers
  // still times out.
  if (conversation.unsent.size() < before) {
    conversation.idle_until = DeadlineIn(options_.idle_limit_ms);
  }
  if (conversation.unsent.empty() && conversation.channel->HasBuffered()) ServeLater(id);
}

// Frames already read from the socket are out of the notifier's sight; others get their turn first.
void DdeServer::ServeLater(ConversationId id) {
  QTimer::singleShot(0, listen_notifier_.get(), [this, id] { OnReadable(id); });
}

bool DdeServer::Handle(Conversation& conversation, ConversationId id, const DdeFrame& frame) {
  if (!conversation.connected) {
    if (frame.kind != DdeFrameKind::kConnect) return false;
    // strcasecmp stops at the first NUL, so the sizes must match too: for topic "ABC", payload
    // "abc" passes, but "abc", a NUL and "x" compares equal and is refused for having 5 bytes
    // instead of 3.
    if (strcasecmp(frame.payload.c_str(), topic_.c_str()) != 0 ||
        frame.payload.size() != topic_.size()) {
      Answer(conversation, DdeFrameKind::kConnectRefused);
      return false;
    }
    conversation.connected = true;
    return Answer(conversation, DdeFrameKind::kConnectAccepted);
  }
  auto execute = DecodeExecutePayload(frame.payload);
  if (frame.kind != DdeFrameKind::kExecute || !execute) return false;
  // A transaction the handler refuses keeps the conversation open; after this point only a failed
  // send ends it.
  bool done = handlers_.execute(id, execute->format, execute->data);
  return Answer(conversation,
                done ? DdeFrameKind::kExecuteAccepted : DdeFrameKind::kExecuteRefused);
}

bool DdeServer::Answer(Conversation& conversation, DdeFrameKind kind) {
  conversation.unsent += DdeChannel::Frame(kind, {});
  return Flush(conversation);
}

// While answers wait, the peer is not read: it cannot make the queue grow.
bool DdeServer::Flush(Conversation& conversation) {
  if (!conversation.channel->SendSome(conversation.unsent)) return false;
  bool waiting = !conversation.unsent.empty();
  // The two notifiers are switched in opposition: a writer left enabled with nothing to send would
  // signal continually.
  conversation.writer->setEnabled(waiting);
  conversation.reader->setEnabled(!waiting);
  return true;
}

// Called from within the conversation's own notifier signals, so the notifiers go via
// deleteLater.
void DdeServer::End(ConversationId id) {
  auto it = conversations_.find(id);
  for (auto* notifier : {&it->second->reader, &it->second->writer}) {
    (*notifier)->setEnabled(false);
    notifier->release()->deleteLater();
  }
  // Saved before erase destroys the conversation. The ended handler runs last, when the id is gone
  // from the map, and only for clients whose topic was accepted.
  bool was_connected = it->second->connected;
  conversations_.erase(it);
  if (was_connected && handlers_.ended) handlers_.ended(id);
}
