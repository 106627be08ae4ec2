// A DDE server on a thread of the test, which accepts one conversation and then follows a script:
// how a misbehaving or slow server acts, which progman never does.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/dde/dde_channel.h"

class FakeDdeServer {
 public:
  // Listens at once; the script runs on the server's thread once a client has connected.
  explicit FakeDdeServer(std::function<void(DdeChannel&)> script, const char* service = "FAKE");
  ~FakeDdeServer();  // waits for the script to finish, then removes the socket

  // Receives the next frame (up to a few seconds); false on anything else.
  static bool Expect(DdeChannel& channel, DdeFrameKind kind);
  // Waits until the client hangs up.
  static void AwaitHangUp(DdeChannel& channel);

 private:
  std::string path_;
  int listen_fd_ = -1;
  std::thread thread_;
};
