// Where DDE services listen: one Unix-domain socket per service, in the user's private runtime
// folder (platform/runtime/runtime_folder.h), which only this user can enter.
#pragma once

#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

// The socket path of a service. Service names are compared without regard to case, so the path
// uses the name folded to upper case. nullopt when the name is empty, holds anything but letters,
// digits, '_' or '-', or when no safe folder is available.
std::optional<std::string> DdeSocketPath(std::string_view service);

// A Unix-domain address for path; false when path is too long for one.
bool DdeSocketAddress(const std::string& path, sockaddr_un& address);

// A stream socket connected to path (close-on-exec, non-blocking), or -1 when nobody listens
// there or the listener has no room for another client within timeout_ms. Never blocks longer.
int ConnectDdeSocket(const std::string& path, int timeout_ms);
