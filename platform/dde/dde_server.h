// A DDE server for one service and one topic, driven by the Qt event loop: it listens on the
// service's socket (dde_socket_folder.h), accepts conversations on its topic (compared without
// regard to case) and hands each execute transaction to its handler, whose answer goes back to
// the client. A peer that sends anything else, or breaks the framing, is disconnected.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;
class DdeChannel;
struct DdeFrame;

class DdeServer {
 public:
  using ConversationId = std::uint64_t;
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
  // private socket folder is available, or another server already serves the service. A socket
  // left behind by a server that has gone is replaced.
  bool Listen(std::string* error);
  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Conversation;
  void Accept();
  void OnReadable(ConversationId id);
  // Acts on one frame; false when the conversation has to end.
  bool Handle(Conversation& conversation, ConversationId id, const DdeFrame& frame);
  void End(ConversationId id);

  std::string service_;
  std::string topic_;
  Handlers handlers_;
  std::string socket_path_;
  int listen_fd_ = -1;
  std::unique_ptr<QSocketNotifier> listen_notifier_;
  std::map<ConversationId, std::unique_ptr<Conversation>> conversations_;
  ConversationId last_id_ = 0;
};
