/*
 * Keeps each kind of resource in its own map from number to value, so one number can name both a
 * menu and an icon. Registering a number again replaces its earlier value.
 */
#include "platform/window/resources.h"

namespace {
// The pointer leads into the map itself. Adding other numbers leaves it valid, since std::map does
// not move its entries.
template <class Map>
const typename Map::mapped_type* Lookup(const Map& map, int id) {
  auto found = map.find(id);
  return found == map.end() ? nullptr : &found->second;
}
}  // namespace

void ResourceTable::AddDialog(DialogTemplate dialog) { dialogs_[dialog.id] = std::move(dialog); }
void ResourceTable::AddMenu(int id, MenuResource menu) { menus_[id] = std::move(menu); }
void ResourceTable::AddAccelerators(int id, AcceleratorResource table) {
  accelerators_[id] = std::move(table);
}
void ResourceTable::AddString(int id, std::string text) { strings_[id] = std::move(text); }
void ResourceTable::AddBitmap(int id, XpmData xpm) { bitmaps_[id] = std::move(xpm); }
void ResourceTable::AddIcon(int id, XpmData xpm) { icons_[id] = std::move(xpm); }

const DialogTemplate* ResourceTable::Dialog(int id) const { return Lookup(dialogs_, id); }
std::vector<int> ResourceTable::DialogIds() const {
  std::vector<int> ids;
  // The map iterates by key, so the numbers come out ascending.
  for (const auto& [id, dialog] : dialogs_) ids.push_back(id);
  return ids;
}
const MenuResource* ResourceTable::Menu(int id) const { return Lookup(menus_, id); }
const AcceleratorResource* ResourceTable::Accelerators(int id) const {
  return Lookup(accelerators_, id);
}
const XpmData* ResourceTable::Bitmap(int id) const { return Lookup(bitmaps_, id); }
const XpmData* ResourceTable::Icon(int id) const { return Lookup(icons_, id); }
std::string ResourceTable::String(int id) const {
  const std::string* text = Lookup(strings_, id);
  return text ? *text : std::string();
}

ResourceTable& Resources() {
  // Built on the first call, so registration can run even from another file's static initialiser.
  static ResourceTable table;
  return table;
}
