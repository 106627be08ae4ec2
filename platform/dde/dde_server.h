// A DDE server for one service and one topic, driven by the Qt event loop: it listens on the
// service's socket (dde_socket_folder.h), accepts conversations on its topic (compared without
// regard to case) and hands each execute transaction to its handler, whose answer goes back to
// the client. A peer that sends anything else, or breaks the framing, is disconnected.
//
// No peer can wear the server down: one that sends no whole frame for kIdleLimitMs is dropped,
// a peer beyond kMaxConversations is hung up on at once, and when no descriptor is left to accept
// with, the server stops accepting for a moment instead of trying again and again.
//
// One server per service: the server holds a lock (a file beside the socket) for its lifetime,
// and only the holder of that lock may replace a socket left behind by a server that has gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;
class QTimer;
class DdeChannel;
struct DdeFrame;

class DdeServer {
 public:
  using ConversationId = std::uint64_t;
  static constexpr int kIdleLimitMs = 3000;
  static constexpr std::size_t kMaxConversations = 32;
  struct Handlers {
    // Carries out one execute transaction; true when it was carried out.
    std::function<bool(ConversationId, std::uint32_t format, std::string_view data)> execute;
    // The client ended the conversation (or was dropped).
    std::function<void(ConversationId)> ended;
  };

  DdeServer(std::string service, std::string topic, Handlers handlers);
  // Ends every conversation and removes the socket.
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Starts listening. False, with the reason in *error, when the service name is not usable, no
  // private socket folder is available, or another server holds the service's lock (even a
  // stopped one).
  bool Listen(std::string* error);
  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Conversation;
  bool TakeServiceLock(const std::string& socket_path, std::string* error);
  void Accept();
  void PauseAccepting();
  void DropIdle();
  void OnReadable(ConversationId id);
  // Acts on one frame; false when the conversation has to end.
  bool Handle(Conversation& conversation, ConversationId id, const DdeFrame& frame);
  void End(ConversationId id);

  std::string service_;
  std::string topic_;
  Handlers handlers_;
  std::string socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::unique_ptr<QSocketNotifier> listen_notifier_;
  std::unique_ptr<QTimer> idle_sweep_;
  std::map<ConversationId, std::unique_ptr<Conversation>> conversations_;
  ConversationId last_id_ = 0;
};
