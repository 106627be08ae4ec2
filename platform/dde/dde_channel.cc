/*
 * Turns DDE messages into length-prefixed bytes and back, over a non-blocking stream socket.
 * Outgoing bytes stay in the caller's string, from which SendSome removes what the socket took;
 * incoming bytes gather in buffer_, from which Receive cuts one frame per call. Send and
 * ReceiveWithin repeat these steps with poll in between, against one deadline fixed at the start.
 * A malformed header is left in buffer_, so later reads report it again.
 */
#include "platform/dde/dde_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr std::size_t kHeaderSize = 5;

void AppendWord(std::string& out, std::uint32_t value) {
  // Lowest byte first whatever the host's byte order: 0x0105 becomes 05 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t ReadWord(std::string_view in) {
  std::uint32_t value = 0;
  // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
  // higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

bool IsKnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(DdeFrameKind::kConnect) &&
         kind <= static_cast<std::uint8_t>(DdeFrameKind::kExecuteRefused);
}

bool WaitFor(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // A hang-up or socket error also counts as ready; the send or recv that follows finds out which
  // it was.
  return ready > 0;
}

}  // namespace

DdeDeadline DeadlineIn(int timeout_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

int RemainingMs(DdeDeadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string EncodeExecutePayload(std::uint32_t format, std::string_view data) {
  std::string payload;
  AppendWord(payload, format);
  payload.append(data);
  return payload;
}

std::optional<DdeExecute> DecodeExecutePayload(std::string_view payload) {
  if (payload.size() < 4) return std::nullopt;
  return DdeExecute{ReadWord(payload), std::string(payload.substr(4))};
}

DdeChannel::DdeChannel(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }

DdeChannel::~DdeChannel() { close(fd_); }

std::string DdeChannel::Frame(DdeFrameKind kind, std::string_view payload) {
  std::string frame;
  // The length counts the kind byte but not itself: a 3-byte payload gives 4, and a frame of 8
  // bytes.
  AppendWord(frame, static_cast<std::uint32_t>(payload.size() + 1));
  frame += static_cast<char>(kind);
  frame.append(payload);
  return frame;
}

bool DdeChannel::Send(DdeFrameKind kind, std::string_view payload, int timeout_ms) {
  std::string pending = Frame(kind, payload);
  DdeDeadline deadline = DeadlineIn(timeout_ms);
  for (;;) {
    if (!SendSome(pending)) return false;
    if (pending.empty()) return true;
    if (!WaitFor(fd_, POLLOUT, RemainingMs(deadline))) return false;
  }
}

bool DdeChannel::SendSome(std::string& pending) {
  std::size_t sent = 0;
  while (sent < pending.size()) {
    // MSG_NOSIGNAL makes a vanished peer an error return here instead of a SIGPIPE that could end
    // the process.
    ssize_t n = send(fd_, pending.data() + sent, pending.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return false;
    }
  }
  pending.erase(0, sent);
  return true;
}

DdeChannel::Next DdeChannel::TakeBufferedFrame(DdeFrame& frame) {
  if (buffer_.size() < kHeaderSize) return Next::kNone;
  std::uint32_t length = ReadWord(buffer_);
  auto kind = static_cast<std::uint8_t>(buffer_[4]);
  // Judged from the header alone, so an oversized frame is refused before its payload is awaited.
  // The largest length accepted is 65537.
  if (length == 0 || length - 1 > kMaxDdePayload || !IsKnownKind(kind)) return Next::kMalformed;
  if (buffer_.size() < 4 + std::size_t{length}) return Next::kNone;
  frame.kind = static_cast<DdeFrameKind>(kind);
  frame.payload = buffer_.substr(kHeaderSize, length - 1);
  buffer_.erase(0, 4 + std::size_t{length});
  return Next::kFrame;
}

DdeChannel::Next DdeChannel::Receive(DdeFrame& frame) {
  char chunk[4096];
  // Stops once more than the largest whole frame is held, so a fast sender cannot grow the buffer
  // without end; the rest waits in the socket.
  while (!peer_closed_ && buffer_.size() <= kMaxDdePayload + kHeaderSize) {
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      peer_closed_ = true;
    }
  }
  Next next = TakeBufferedFrame(frame);
  // Frames that arrived before the hang-up are handed out first; a partial one left behind counts
  // as closed.
  if (next == Next::kNone && peer_closed_) return Next::kClosed;
  return next;
}

DdeChannel::Next DdeChannel::ReceiveWithin(DdeFrame& frame, int timeout_ms) {
  DdeDeadline deadline = DeadlineIn(timeout_ms);
  for (;;) {
    Next next = Receive(frame);
    if (next != Next::kNone) return next;
    if (!WaitFor(fd_, POLLIN, RemainingMs(deadline))) return Next::kNone;
  }
}
