// The DDE layer's interface, the one header its users include, over Unix-domain sockets. Each
// service listens on its own socket in the user's private runtime folder; connecting fails when
// no server listens there.
//
// The client side: the DDE management functions a client program calls, named and shaped as the
// programs know them: an instance with a callback, string handles, conversations with a service
// and topic, execute transactions in text format, disconnect and clean-up.
//
// The callback hears of two things, always from the Qt event loop and never from inside another
// DDE call: XTYP_ERROR when a server breaks the protocol, and XTYP_DISCONNECT when a server ends a
// conversation (after which the conversation handle is no longer valid). A breach ends the
// conversation, so XTYP_ERROR is always followed by XTYP_DISCONNECT. Notices come one at a time,
// in order: while the callback runs (a message box's loop within it included), the next one
// waits until it has returned. Ending a conversation
// oneself with DdeDisconnect or DdeUninitialize does not call the callback. A QCoreApplication
// must exist before DdeInitialize. Single-threaded, like the programs that use it.
//
// The server side: DdeServer, below, serves one service and topic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

using DWORD = std::uint32_t;
using UINT = unsigned int;
using HSZ = std::uint32_t;       // string handle; 0 is none
using HCONV = std::uint32_t;     // conversation handle; 0 is none
using HDDEDATA = std::uint32_t;  // data handle; 0 is none (or failure)

struct CONVCONTEXT;  // conversation options: only the defaults, a null pointer, are offered

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                                 HDDEDATA data, DWORD data1, DWORD data2);

// DdeInitialize flags: only client instances are offered.
inline constexpr DWORD APPCMD_CLIENTONLY = 1;

// Code page of string handles.
inline constexpr int CP_WINANSI = 1004;

// Clipboard format of text data.
inline constexpr UINT CF_TEXT = 1;

// Transaction types.
inline constexpr UINT XTYP_EXECUTE = 1;
inline constexpr UINT XTYP_ERROR = 2;
inline constexpr UINT XTYP_DISCONNECT = 3;

// DdeInitialize results, and the error code an XTYP_ERROR carries in data1.
inline constexpr UINT DMLERR_NO_ERROR = 0;
inline constexpr UINT DMLERR_DLL_USAGE = 1;
inline constexpr UINT DMLERR_INVALIDPARAMETER = 2;
inline constexpr UINT DMLERR_SYS_ERROR = 3;

// Result words of an execute transaction.
inline constexpr DWORD DDE_FACK = 1;
inline constexpr DWORD DDE_FNOTPROCESSED = 0;

// The callable instance of a callback. This platform needs no thunk, so the instance is the
// function itself; FreeProcInstance has nothing to release. Kept so callers manage it as before.
PFNCALLBACK MakeProcInstance(PFNCALLBACK callback);
void FreeProcInstance(PFNCALLBACK instance);

// With *instance zero, makes a new instance and stores its identifier there; with the identifier
// of a live instance, re-initialises it with the new callback. Returns DMLERR_NO_ERROR, or
// DMLERR_INVALIDPARAMETER (no callback, unknown identifier, reserved bits set), DMLERR_DLL_USAGE
// (flags other than APPCMD_CLIENTONLY) or DMLERR_SYS_ERROR (no QCoreApplication).
UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);

// A handle for text in the given instance; 0 for an unknown instance, a null text or a code page
// other than CP_WINANSI.
HSZ DdeCreateStringHandle(DWORD instance, const char* text, int code_page);
bool DdeFreeStringHandle(DWORD instance, HSZ handle);

// Opens a conversation with the server of service on topic; 0 when no server listens there, the
// server refuses the topic, or connecting and the server's answer take more than a second
// together (as with a stopped server). Never waits longer.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, const CONVCONTEXT* context);

// Sends length bytes of data as one transaction and waits up to timeout_ms for the server's
// answer. Only XTYP_EXECUTE is offered; item must be 0. Returns non-zero when the server carried
// the command out, 0 when it refused it, did not answer in time or the conversation is gone.
// *result, when given, receives DDE_FACK or DDE_FNOTPROCESSED.
HDDEDATA DdeClientTransaction(const void* data, DWORD length, HCONV conversation, HSZ item,
                              UINT format, UINT type, DWORD timeout_ms, DWORD* result);

// Ends a conversation; false when the handle names none.
bool DdeDisconnect(HCONV conversation);

// Ends every conversation of the instance, frees its string handles and the instance itself.
bool DdeUninitialize(DWORD instance);

class QSocketNotifier;
class QTimer;
class DdeChannel;
struct DdeFrame;
enum class DdeFrameKind : std::uint8_t;

// A DDE server for one service and one topic, driven by the Qt event loop: it listens on the
// service's socket, accepts conversations on its topic (compared without regard to case) and
// hands each execute transaction to its handler, whose answer goes back to the client. A peer
// that sends anything else, or breaks the framing, is disconnected.
//
// No peer can stall the server or lock others out. Answers are never waited for: what the socket
// cannot take now waits in the conversation's own queue, and the server reads nothing more from
// that peer until it has read its answers; one that neither reads them nor sends a whole frame
// for the idle limit is dropped. Peers are served by turns, one frame each. With every place
// taken, a newcomer takes the place of the peer that has been quiet longest. When no descriptor
// is left to accept with, the server stops accepting for a moment instead of trying again and
// again.
//
// One server per service: the server holds a lock (a file beside the socket) for its lifetime,
// and only the holder of that lock may replace a socket left behind by a server that has gone.
class DdeServer {
 public:
  using ConversationId = std::uint64_t;
  struct Options {
    // A peer that sends no whole frame, or leaves its answers unread, for this long is dropped.
    int idle_limit_ms = 3000;
    // Conversations at once; a newcomer beyond them takes the quietest peer's place.
    std::size_t max_conversations = 32;
  };
  struct Handlers {
    // Carries out one execute transaction; true when it was carried out.
    std::function<bool(ConversationId, std::uint32_t format, std::string_view data)> execute;
    // The client ended the conversation (or was dropped).
    std::function<void(ConversationId)> ended;
  };

  DdeServer(std::string service, std::string topic, Handlers handlers, Options options);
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
  // Makes room for a newcomer: the peer whose last whole frame is oldest goes.
  void DropQuietest();
  // Serves one frame of the conversation, if it has one and its answers have been read.
  void OnReadable(ConversationId id);
  void OnWritable(ConversationId id);
  // Serves the conversation's next buffered frame on a later turn of the event loop.
  void ServeLater(ConversationId id);
  // Acts on one frame; false when the conversation has to end.
  bool Handle(Conversation& conversation, ConversationId id, const DdeFrame& frame);
  // Queues an answer and sends what the socket takes now; false when the peer has gone.
  bool Answer(Conversation& conversation, DdeFrameKind kind);
  bool Flush(Conversation& conversation);
  void End(ConversationId id);

  std::string service_;
  std::string topic_;
  Handlers handlers_;
  Options options_;
  std::string socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::unique_ptr<QSocketNotifier> listen_notifier_;
  std::unique_ptr<QTimer> idle_sweep_;
  std::map<ConversationId, std::unique_ptr<Conversation>> conversations_;
  ConversationId last_id_ = 0;
  std::uint64_t last_activity_ = 0;  // orders the conversations by their last whole frame
};
