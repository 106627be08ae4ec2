// Where DDE services listen: one Unix-domain socket per service, in a folder that only this user
// can enter. The folder is $XDG_RUNTIME_DIR when that is set to an absolute path of a directory the
// user owns with no access for group or others; otherwise /tmp/pomrel-dde-<uid>, made with mode
// 0700 on first use. A folder that exists but is not such a private directory (someone else's,
// a symbolic link, open to others) is never used.
#pragma once

#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

// The private socket folder, made if need be; nullopt when no safe folder is available.
std::optional<std::string> DdeSocketFolder();

// The socket path of a service. Service names are compared without regard to case, so the path
// uses the name folded to upper case. nullopt when the name is empty, holds anything but letters,
// digits, '_' or '-', or when no safe folder is available.
std::optional<std::string> DdeSocketPath(std::string_view service);

// A Unix-domain address for path; false when path is too long for one.
bool DdeSocketAddress(const std::string& path, sockaddr_un& address);

// A stream socket connected to path (close-on-exec, blocking), or -1 when nobody listens there.
int ConnectDdeSocket(const std::string& path);
