// One end of a DDE conversation socket, shared by clients and servers. Messages travel as frames:
// a 32-bit little-endian length of what follows, one kind byte, then the payload. A peer that
// sends a frame longer than kMaxDdePayload, or of an unknown kind, is malformed and is dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class DdeFrameKind : std::uint8_t {
  kConnect = 1,          // client -> server: payload is the topic name
  kConnectAccepted = 2,  // server -> client
  kConnectRefused = 3,   // server -> client: the server does not serve that topic
  kExecute = 4,          // client -> server: 32-bit little-endian clipboard format, then the data
  kExecuteAccepted = 5,  // server -> client
  kExecuteRefused = 6,   // server -> client
};

struct DdeFrame {
  DdeFrameKind kind{};
  std::string payload;
};

inline constexpr std::size_t kMaxDdePayload = std::size_t{64} * 1024;

// Payload of a kExecute frame, and its reading back (nullopt when shorter than the format word).
std::string EncodeExecutePayload(std::uint32_t format, std::string_view data);
struct DdeExecute {
  std::uint32_t format = 0;
  std::string data;
};
std::optional<DdeExecute> DecodeExecutePayload(std::string_view payload);

using DdeDeadline = std::chrono::steady_clock::time_point;
DdeDeadline DeadlineIn(int timeout_ms);
// Milliseconds left until deadline, never negative.
int RemainingMs(DdeDeadline deadline);

class DdeChannel {
 public:
  // Takes ownership of a connected stream socket and makes it non-blocking.
  explicit DdeChannel(int fd);
  ~DdeChannel();
  DdeChannel(const DdeChannel&) = delete;
  DdeChannel& operator=(const DdeChannel&) = delete;

  int fd() const { return fd_; }

  // The bytes of one frame.
  static std::string Frame(DdeFrameKind kind, std::string_view payload);

  // Writes one whole frame, waiting at most timeout_ms for room; false when the peer is gone or
  // the write does not finish in time.
  bool Send(DdeFrameKind kind, std::string_view payload, int timeout_ms = 1000);

  // Writes as much of pending as the socket takes now, without waiting, and removes it from
  // pending; false when the peer is gone.
  bool SendSome(std::string& pending);

  enum class Next { kNone, kFrame, kMalformed, kClosed };
  // Reads what the socket holds now and hands out the next complete frame, if any. kClosed when
  // the peer has hung up and no complete frame is left.
  Next Receive(DdeFrame& frame);

  // True when bytes already read wait in the buffer, where a socket notifier cannot see them.
  bool HasBuffered() const { return !buffer_.empty(); }

  // Waits at most timeout_ms for a complete frame (kNone on time-out).
  Next ReceiveWithin(DdeFrame& frame, int timeout_ms);

 private:
  Next TakeBufferedFrame(DdeFrame& frame);

  int fd_;
  std::string buffer_;
  bool peer_closed_ = false;
};
