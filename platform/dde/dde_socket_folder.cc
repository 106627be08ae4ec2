/*
 * Turns a service name into a socket path and a path into an address, and connects clients to it.
 * Folding the name's case in DdeSocketPath makes differently spelled requests for one service meet
 * at the same socket.
 */
#include "platform/dde/dde_socket_folder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dde/dde_channel.h"
#include "platform/runtime/runtime_folder.h"

namespace {

constexpr int kConnectRetryMs = 20;

// The name becomes part of a file name, so slashes and dots are refused and the path cannot leave
// the folder.
bool IsServiceName(std::string_view service) {
  if (service.empty()) return false;
  for (char c : service) {
    bool letter_or_digit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> DdeSocketPath(std::string_view service) {
  if (!IsServiceName(service)) return std::nullopt;
  auto folder = PrivateRuntimeFolder();
  if (!folder) return std::nullopt;
  std::string path = *folder + "/dde-";
  for (char c : service) path += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return path;
}

bool DdeSocketAddress(const std::string& path, sockaddr_un& address) {
  // The terminating NUL needs a byte too: with 108 bytes in sun_path, the longest path is 107.
  if (path.size() >= sizeof address.sun_path) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int ConnectDdeSocket(const std::string& path, int timeout_ms) {
  sockaddr_un address;
  if (!DdeSocketAddress(path, address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A server whose queue of waiting clients is full refuses for now (EAGAIN): it may make room.
  DdeDeadline deadline = DeadlineIn(timeout_ms);
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (errno != EAGAIN && errno != EINTR) break;
    int left = RemainingMs(deadline);
    if (left == 0) break;
    // Sleeps no longer than the time left: with 7 ms to go it waits 7, not 20.
    usleep(static_cast<useconds_t>(std::min(left, kConnectRetryMs)) * 1000);
  }
  close(fd);
  return -1;
}
