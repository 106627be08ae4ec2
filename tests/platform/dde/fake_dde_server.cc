/*
 * Plays a DDE server for a single client, on a thread inside the test process. The socket listens
 * before the thread starts, so a client may connect as soon as the constructor returns. The
 * destructor joins the thread before closing the listening socket, which the thread may still be
 * polling.
 */
#include "tests/platform/dde/fake_dde_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/dde/dde_socket_folder.h"

namespace {
constexpr int kPatienceMs = 5000;
}

FakeDdeServer::FakeDdeServer(std::function<void(DdeChannel&)> script, const char* service) {
  path_ = DdeSocketPath(service).value();
  sockaddr_un address;
  DdeSocketAddress(path_, address);
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 1) != 0) {
    ADD_FAILURE() << "the fake server cannot listen at " << path_;
  }
  thread_ = std::thread([this, script = std::move(script)] {
    // The wait is bounded so that the destructor's join returns even when the test never connects.
    pollfd waiting{listen_fd_, POLLIN, 0};
    if (poll(&waiting, 1, kPatienceMs) != 1) return;  // no client came: nothing to play
    DdeChannel channel(accept(listen_fd_, nullptr, nullptr));
    if (Expect(channel, DdeFrameKind::kConnect)) {
      channel.Send(DdeFrameKind::kConnectAccepted, {});
      script(channel);
    }
  });
}

FakeDdeServer::~FakeDdeServer() {
  thread_.join();
  close(listen_fd_);
  unlink(path_.c_str());
}

bool FakeDdeServer::Expect(DdeChannel& channel, DdeFrameKind kind) {
  DdeFrame frame;
  return channel.ReceiveWithin(frame, kPatienceMs) == DdeChannel::Next::kFrame &&
         frame.kind == kind;
}

void FakeDdeServer::AwaitHangUp(DdeChannel& channel) {
  DdeFrame frame;
  // Each frame received starts the wait afresh; silence for the whole wait ends it just as a
  // hang-up does.
  while (channel.ReceiveWithin(frame, kPatienceMs) == DdeChannel::Next::kFrame) {
  }
}
