// A folder of the program menu, held open by its descriptor, into which progman writes whole
// files. Only a folder that is safe to write in is ever opened: a real folder (never reached
// through a symbolic link below the user's XDG folder), owned by the user, and writable by nobody
// else. Others' write rights on a folder would let them plant links or files under the names
// progman writes, so such a folder is refused, and the reason is told, rather than used.
//
// A file is replaced in three steps, each by the folder's descriptor: its contents go to a new
// file with a random name (".progman-new-" and 16 hex digits), made exclusively and never through a
// link; that file is synced, renamed over the target, and the folder is synced. A reader sees the
// old file or the new one, never a part. A temporary file left by a progman killed on the way is
// litter that RemoveLitter takes away.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class MenuFolder {
 public:
  // Opens the folder below/... under base, each folder of the way made (mode 0755) when missing:
  // base as the environment names it, the ones below it without following links. Every folder
  // from base down must be safe; nullopt, with the folder and the reason in *error, otherwise.
  static std::optional<MenuFolder> Open(const std::filesystem::path& base,
                                        const std::vector<std::string>& below, std::string* error);
  // The same for a folder that exists already, making nothing: nullopt with *error empty when
  // it does not exist.
  static std::optional<MenuFolder> OpenExisting(const std::filesystem::path& base,
                                                const std::vector<std::string>& below,
                                                std::string* error);

  MenuFolder(MenuFolder&& other) noexcept;
  MenuFolder& operator=(MenuFolder&& other) noexcept;
  ~MenuFolder();

  const std::filesystem::path& path() const { return path_; }

  // Replaces the file name (no '/') with contents; false with the file and the reason in *error.
  bool Replace(const std::string& name, const std::string& contents, std::string* error) const;
  // Whether name is a regular file here (a link is not followed).
  bool HasFile(const std::string& name) const;
  // The names of the folder's entries, in no order.
  std::vector<std::string> Names() const;
  // Removes what a killed progman left: temporary files of Replace. Only when one progman writes.
  void RemoveLitter() const;

 private:
  MenuFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  static std::optional<MenuFolder> OpenPath(const std::filesystem::path& base,
                                            const std::vector<std::string>& below, bool make,
                                            std::string* error);

  int fd_ = -1;
  std::filesystem::path path_;
};
