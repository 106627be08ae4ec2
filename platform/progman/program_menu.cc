#include "platform/progman/program_menu.h"

#include <cstdlib>
#include <set>

#include "platform/progman/desktop_entry.h"
#include "platform/progman/menu_folder.h"
#include "platform/progman/plain_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr const char* kPrefix = "progman-";
constexpr const char* kItemSuffix = ".desktop";
// Where the files go, below the XDG data and config folders.
const std::vector<std::string> kDirectoryFolder = {"desktop-directories"};
const std::vector<std::string> kMenuFolder = {"menus", "applications-merged"};
const std::vector<std::string> kItemsFolder = {"applications", "progman"};

std::optional<fs::path> XdgFolder(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return fs::path(value);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return fs::path(home) / below_home;
}

// A name as one part of a desktop file id, whose parts '-' joins: '-' and the escape '_' written
// as _2D and _5F, so that no two pairs of group and item share an id.
std::string IdPart(std::string_view name) {
  std::string part;
  for (char c : name) {
    if (c == '-')
      part += "_2D";
    else if (c == '_')
      part += "_5F";
    else
      part += c;
  }
  return part;
}

// The id of the item file named stem (already an id part) in the group's folder.
std::string DesktopFileId(const std::string& group, const std::string& stem) {
  return kPrefix + IdPart(group) + "-" + stem + ".desktop";
}

}  // namespace

std::optional<MenuFolders> UserMenuFolders() {
  auto data = XdgFolder("XDG_DATA_HOME", ".local/share");
  auto config = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (!data || !config) return std::nullopt;
  return MenuFolders{*data, *config};
}

bool IsMenuName(std::string_view name) {
  return !name.empty() && IdPart(name).size() <= kMaxNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && IsPlainText(name);
}

std::string ProgramMenu::DirectoryName(const std::string& group) {
  return kPrefix + group + ".directory";
}

std::vector<std::string> ProgramMenu::ItemFolder(const std::string& group) {
  std::vector<std::string> below = kItemsFolder;
  below.push_back(IdPart(group));
  return below;
}

bool ProgramMenu::CreateGroup(const std::string& group, std::string* error) {
  std::string entry = "[Desktop Entry]\nType=Directory\nName=" + DesktopEntryValue(group) + "\n";
  auto directories = MenuFolder::Open(folders_.data_home, kDirectoryFolder, error);
  if (!directories || !directories->Replace(DirectoryName(group), entry, error)) return false;
  auto items = MenuFolder::OpenExisting(folders_.data_home, ItemFolder(group), error);
  if (!error->empty()) return false;
  return WriteMenu(group, items ? items->Names() : std::vector<std::string>{}, error);
}

// The menu is written first and lists the new item before its file is there, so that no moment
// (a kill, a full disk) leaves an item that its group's menu does not list.
bool ProgramMenu::AddItem(const std::string& group, const std::string& item,
                          const fs::path& program, std::string* error) {
  auto directories = MenuFolder::Open(folders_.data_home, kDirectoryFolder, error);
  if (!directories) return false;
  if (!directories->HasFile(DirectoryName(group))) {
    *error = "there is no group " + group;
    return false;
  }
  auto items = MenuFolder::Open(folders_.data_home, ItemFolder(group), error);
  if (!items) return false;
  std::string file = IdPart(item) + kItemSuffix;
  std::vector<std::string> listed = items->Names();
  listed.push_back(file);
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue(item) +
                      "\nExec=" + DesktopExecValue(program.string()) +
                      "\nPath=" + DesktopEntryValue(program.parent_path().string()) +
                      "\nTerminal=false\n";
  return WriteMenu(group, listed, error) && items->Replace(file, entry, error);
}

void ProgramMenu::RemoveLitter() const {
  std::string error;
  auto clean = [&](const fs::path& base, const std::vector<std::string>& below) {
    auto folder = MenuFolder::OpenExisting(base, below, &error);
    if (folder) folder->RemoveLitter();
    return folder;
  };
  clean(folders_.data_home, kDirectoryFolder);
  clean(folders_.config_home, kMenuFolder);
  auto items = clean(folders_.data_home, kItemsFolder);
  if (!items) return;
  for (const std::string& name : items->Names()) {
    std::vector<std::string> below = kItemsFolder;
    below.push_back(name);
    clean(folders_.data_home, below);
  }
}

// The group's menu lists every item file named in files (the names of the group's folder), in
// name order.
bool ProgramMenu::WriteMenu(const std::string& group, const std::vector<std::string>& files,
                            std::string* error) const {
  std::set<std::string> items;
  for (const std::string& file : files) {
    if (file.size() > std::string_view(kItemSuffix).size() && file.ends_with(kItemSuffix) &&
        !file.starts_with(".")) {
      items.insert(file.substr(0, file.size() - std::string_view(kItemSuffix).size()));
    }
  }
  std::string menu =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
      "<Menu>\n"
      "  <Name>Applications</Name>\n"
      "  <Menu>\n"
      "    <Name>" +
      XmlText(group) +
      "</Name>\n"
      "    <Directory>" +
      XmlText(DirectoryName(group)) +
      "</Directory>\n"
      "    <Include>\n";
  for (const std::string& item : items) {
    menu += "      <Filename>" + XmlText(DesktopFileId(group, item)) + "</Filename>\n";
  }
  menu +=
      "    </Include>\n"
      "  </Menu>\n"
      "</Menu>\n";
  auto menus = MenuFolder::Open(folders_.config_home, kMenuFolder, error);
  return menus && menus->Replace(kPrefix + group + ".menu", menu, error);
}
