#include "platform/progman/program_menu.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/progman/desktop_entry.h"
#include "platform/progman/plain_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr const char* kPrefix = "progman-";

std::optional<fs::path> XdgFolder(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return fs::path(value);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return fs::path(home) / below_home;
}

// Replaces path with contents: written to a file beside it, then renamed over it.
bool WriteWhole(const fs::path& path, const std::string& contents, std::string* error) {
  std::error_code code;
  fs::create_directories(path.parent_path(), code);
  fs::path temporary = path;
  temporary += ".new-" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    if (!out) {
      *error = "cannot write " + temporary.string();
      fs::remove(temporary, code);
      return false;
    }
  }
  fs::rename(temporary, path, code);
  if (code) {
    *error = "cannot write " + path.string() + ": " + code.message();
    fs::remove(temporary, code);
    return false;
  }
  return true;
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

fs::path ProgramMenu::DirectoryFile(const std::string& group) const {
  return folders_.data_home / "desktop-directories" / (kPrefix + group + ".directory");
}

fs::path ProgramMenu::MenuFile(const std::string& group) const {
  return folders_.config_home / "menus" / "applications-merged" / (kPrefix + group + ".menu");
}

fs::path ProgramMenu::ItemFolder(const std::string& group) const {
  return folders_.data_home / "applications" / "progman" / IdPart(group);
}

bool ProgramMenu::CreateGroup(const std::string& group, std::string* error) {
  std::string entry = "[Desktop Entry]\nType=Directory\nName=" + DesktopEntryValue(group) + "\n";
  return WriteWhole(DirectoryFile(group), entry, error) && WriteMenu(group, error);
}

bool ProgramMenu::AddItem(const std::string& group, const std::string& item,
                          const fs::path& program, std::string* error) {
  std::error_code code;
  if (!fs::exists(DirectoryFile(group), code)) {
    *error = "there is no group " + group;
    return false;
  }
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue(item) +
                      "\nExec=" + DesktopExecValue(program.string()) +
                      "\nPath=" + DesktopEntryValue(program.parent_path().string()) +
                      "\nTerminal=false\n";
  return WriteWhole(ItemFolder(group) / (IdPart(item) + ".desktop"), entry, error) &&
         WriteMenu(group, error);
}

// The group's menu lists every item file in the group's folder, in name order.
bool ProgramMenu::WriteMenu(const std::string& group, std::string* error) const {
  std::set<std::string> items;
  std::error_code code;
  for (const auto& file : fs::directory_iterator(ItemFolder(group), code)) {
    if (file.path().extension() == ".desktop") items.insert(file.path().stem().string());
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
      XmlText(DirectoryFile(group).filename().string()) +
      "</Directory>\n"
      "    <Include>\n";
  for (const std::string& item : items) {
    menu += "      <Filename>" + XmlText(DesktopFileId(group, item)) + "</Filename>\n";
  }
  menu +=
      "    </Include>\n"
      "  </Menu>\n"
      "</Menu>\n";
  return WriteWhole(MenuFile(group), menu, error);
}
