// A DDE client instance for tests, with the callback's notices recorded in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dde/dde.h"

struct DdeNotice {
  UINT type = 0;
  HCONV conversation = 0;
  bool operator==(const DdeNotice&) const = default;
};

class DdeTestClient {
 public:
  DdeTestClient();  // a fresh instance; notices of earlier clients are cleared
  ~DdeTestClient();

  DWORD instance() const { return instance_; }
  HCONV Connect(const char* service = "PROGMAN", const char* topic = "PROGMAN");

  // Sends text and its terminating zero as one execute transaction in text format; returns the
  // result word and sets *returned to what the transaction returned.
  DWORD Execute(HCONV conversation, std::string_view text, DWORD timeout_ms = 5000,
                HDDEDATA* returned = nullptr);

  // Notices so far, after running the event loop until there are count or a few seconds passed.
  static std::vector<DdeNotice> WaitForNotices(std::size_t count);

  // Notices so far, without running the event loop.
  static const std::vector<DdeNotice>& notices();

 private:
  DWORD instance_ = 0;
};

// Connections that a stopped server's listener queues until its queue is full; the caller closes
// them. Each sends nothing.
std::vector<int> FillListenQueue(const std::string& socket_path);

// Waits up to timeout_ms for the server to hang up on fd, reading and dropping what it sends.
bool HungUpWithin(int fd, int timeout_ms);
