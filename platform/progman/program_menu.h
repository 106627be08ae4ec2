// The desktop's program menu seen as Program Manager groups and items, kept as freedesktop files
// (Desktop Menu and Desktop Entry formats) in the layout other installers of old desktop
// programs use:
//   group G:     $XDG_DATA_HOME/desktop-directories/progman-G.directory, the group's name and kind
//                $XDG_CONFIG_HOME/menus/applications-merged/progman-G.menu, a submenu of
//                Applications that lists the group's items
//   item I of G: $XDG_DATA_HOME/applications/progman/G'/I'.desktop (desktop file id
//                progman-G'-I'.desktop), which starts the item's program in the program's folder;
//                G' and I' are the names with '-' and '_' written as _2D and _5F, so every pair
//                of names has an id of its own
// Files are written through menu_folder.h: never through a link, never in a folder that others
// may write in (such a folder is refused, with the reason), and renamed whole into place, so a
// reader never sees half a file; making a group or item again rewrites it. A group's menu is
// written before an item file is added, so whenever progman stops, every item file of a group is
// listed in its menu.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MenuFolders {
  std::filesystem::path data_home;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME, else ~/.config
};

// The user's folders; relative XDG values are ignored, as the XDG rules say. nullopt when an
// XDG value is missing and so is an absolute $HOME.
std::optional<MenuFolders> UserMenuFolders();

// A group or item name can be one file name in the menu folders: plain text (plain_text.h) of at
// most 200 bytes as written in file names, with no '/', and neither "." nor "..".
bool IsMenuName(std::string_view name);

class ProgramMenu {
 public:
  explicit ProgramMenu(MenuFolders folders) : folders_(std::move(folders)) {}

  // Writes the group's directory entry and menu. Both functions return false with the reason in
  // *error; the names must pass IsMenuName.
  bool CreateGroup(const std::string& group, std::string* error);

  // Writes the item's desktop entry, whose Exec starts program (an absolute path of plain text),
  // and lists the item in the group's menu. The group must exist.
  bool AddItem(const std::string& group, const std::string& item,
               const std::filesystem::path& program, std::string* error);

  // Removes the temporary files that a progman killed while writing left in the menu folders.
  // Called once the service's lock is held, so that no other progman is writing.
  void RemoveLitter() const;

 private:
  static std::string DirectoryName(const std::string& group);
  // The group's item folder below the data folder.
  static std::vector<std::string> ItemFolder(const std::string& group);
  bool WriteMenu(const std::string& group, const std::vector<std::string>& files,
                 std::string* error) const;

  MenuFolders folders_;
};
