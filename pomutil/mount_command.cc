#include "pomutil/mount_command.h"

#include <filesystem>

#include "platform/fuse/read_only_mount.h"
#include "pomutil/external_program.h"
#include "pomutil/mount_tree.h"

int MountCommand(const MountOptions& options, const PasswordOption& password) {
  std::error_code error;
  if (!std::filesystem::is_directory(options.folder, error)) {
    Complain(options.folder, "not a folder");
    return kExitError;
  }
  // The served program leaves the folder it was started in; the library is opened, and opened
  // again when it changes, under its full name.
  std::string path = std::filesystem::absolute(options.library).lexically_normal().string();
  std::unique_ptr<LIBRARY> library = OpenLibrary(path, password);
  if (library == nullptr) return kExitError;
  LibraryTree tree(std::move(library), path, OptionsFromEnvironment());
  std::string folder = std::filesystem::absolute(options.folder).lexically_normal().string();
  if (fusefs::Serve({folder, path, options.foreground}, tree) != 0) {
    Complain(options.folder, "cannot be mounted");
    return kExitError;
  }
  return kExitOk;
}

int UnmountCommand(const std::string& folder) {
  if (RunExternal({"fusermount3", "-u", folder}) != 0) {
    Complain(folder, "cannot be unmounted");
    return kExitError;
  }
  return kExitOk;
}
