// `pomutil mount LIB DIR [-f]` shows a library as a read-only folder (the tree of
// pomutil/mount_tree.h) until `pomutil unmount DIR` or `fusermount3 -u DIR` ends it.
#pragma once

#include <string>

#include "pomutil/open_library.h"

struct MountOptions {
  std::string library, folder;
  bool foreground = false;  // serve in this process; else detach once the mount is in place
};
// The password is asked for once, before the mount is made. kExitOk once unmounted (or, without
// foreground, once the mount is in place); kExitError after a message otherwise.
int MountCommand(const MountOptions& options, const PasswordOption& password);

int UnmountCommand(const std::string& folder);
